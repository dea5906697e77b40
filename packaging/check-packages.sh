#!/usr/bin/env bash
# Builds the Debian and RPM packages (build-deb.sh, build-rpm.sh) and checks them with
# package_test.py: lintian's verdict on the .deb, the RPM's file list and requirements. Says how
# long each step took. Not part of ctest: two more builds of the program take minutes on a
# fresh machine (seconds with a warm ccache).
source "$(dirname "$0")/../scripts/common.sh"
swishy_install_packages "${SWISHY_BUILD_PACKAGES[@]}" "${SWISHY_PACKAGING_PACKAGES[@]}"
deb_dir="${SWISHY_DEB_BUILD_DIR:-$SWISHY_ROOT/build-deb}"
rpm_dir="${SWISHY_RPM_BUILD_DIR:-$SWISHY_ROOT/build-rpm}"
export SWISHY_DEB_BUILD_DIR="$deb_dir" SWISHY_RPM_BUILD_DIR="$rpm_dir"

step() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "check-packages: $name took $((SECONDS - start)) s" >&2
}
step "the .deb" "$SWISHY_ROOT/packaging/build-deb.sh" >/dev/null
step "the .rpm" "$SWISHY_ROOT/packaging/build-rpm.sh" >/dev/null
step "the checks" python3 "$SWISHY_ROOT/packaging/package_test.py" --deb "$(ls "$deb_dir"/swishy_*.deb)" \
  --rpm "$(ls "$rpm_dir"/swishy-*.rpm)" --binary "$rpm_dir/swishy" "$@"
