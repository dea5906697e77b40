#!/usr/bin/env bash
# Builds Swishy's Debian or RPM package with CPack: installs what the build and CPack need,
# builds Swishy (Release, installed under /usr, no tests, benchmarks or test hooks, with the
# hardening flags of Debian's own packages) in a build folder of its own and packs it there.
# Prints the package's path. build-deb.sh and build-rpm.sh call it; SWISHY_DEB_BUILD_DIR and
# SWISHY_RPM_BUILD_DIR choose other build folders.
# Usage: packaging/build-package.sh deb|rpm
source "$(dirname "$0")/../scripts/common.sh"

case "${1:-}" in
  deb)
    # Debian puts games in /usr/games (section games).
    generator=DEB bindir=games package='swishy_*.deb'
    dir="${SWISHY_DEB_BUILD_DIR:-$SWISHY_ROOT/build-deb}" ;;
  rpm)
    # /usr/games is not on the PATH of Fedora or openSUSE users.
    generator=RPM bindir=bin package='swishy-*.rpm'
    dir="${SWISHY_RPM_BUILD_DIR:-$SWISHY_ROOT/build-rpm}" ;;
  *)
    echo "usage: $0 deb|rpm" >&2
    exit 2 ;;
esac
swishy_install_packages "${SWISHY_BUILD_PACKAGES[@]}" "${SWISHY_PACKAGING_PACKAGES[@]}"

# Stack protector, fortified functions, format checks, read-only relocations, immediate binding;
# no debugging information (CPack strips the binary anyway) and Release's optimisation level.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Configured every time, so an older build folder with other settings is set right.
cmake -S "$SWISHY_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR="$bindir" -DSWISHY_BUILD_TESTS=OFF -DSWISHY_BUILD_BENCHMARKS=OFF \
  -DSWISHY_TEST_HOOKS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
# A package never carries the end-to-end tests' remote control.
if grep -qa SWISHY_TEST_CONTROL "$dir/swishy"; then
  echo "build-package: $dir/swishy was built with the test hooks (SWISHY_TEST_HOOKS=ON); refusing to pack it" >&2
  exit 1
fi
cd "$dir"
rm -f $package
cpack -G "$generator" >/dev/null
ls "$dir"/$package
