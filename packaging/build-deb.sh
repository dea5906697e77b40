#!/usr/bin/env bash
# Builds the Debian package: installs what the build and CPack need, builds Swishy (Release,
# installed under /usr, no tests) in build-deb/ and packs it there with cpack. Prints the
# package's path; install it with `sudo apt install ./build-deb/swishy_*.deb` (or dpkg -i).
source "$(dirname "$0")/../scripts/common.sh"
swishy_install_packages "${SWISHY_BUILD_PACKAGES[@]}" "${SWISHY_PACKAGING_PACKAGES[@]}"

dir="${SWISHY_DEB_BUILD_DIR:-$SWISHY_ROOT/build-deb}"
# Configured every time, so an older build-deb/ with other settings is set right.
cmake -S "$SWISHY_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSWISHY_BUILD_TESTS=OFF -DSWISHY_BUILD_BENCHMARKS=OFF -DSWISHY_TEST_HOOKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
# A package never carries the end-to-end tests' remote control.
if grep -qa SWISHY_TEST_CONTROL "$dir/swishy"; then
  echo "build-deb: $dir/swishy was built with the test hooks (SWISHY_TEST_HOOKS=ON); refusing to package it" >&2
  exit 1
fi
cd "$dir"
rm -f swishy_*.deb
cpack -G DEB
ls "$dir"/swishy_*.deb
