# Shared by scripts/run and scripts/test: installs what the build needs (only what is missing)
# and builds incrementally. Source it; do not run it.
set -euo pipefail

SWISHY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages the build and the program need.
SWISHY_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libbox2d-dev libx11-dev libxfixes-dev libxext-dev libxi-dev libxrandr-dev
  fonts-lato fonts-noto-color-emoji
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev qt6-wayland
)
# Packages the tests and benchmarks need on top.
SWISHY_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox picom xcompmgr tint2 xdotool imagemagick x11-utils x11-xserver-utils dbus python3 desktop-file-utils oneko
  appstream groff-base man-db hicolor-icon-theme
  sway grim kwin-wayland xwayland plasma-wayland-protocols libxkbcommon-dev python3-dbus
  mutter gnome-shell weston pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base python3-gi
)
# Packages packaging/build-deb.sh and build-rpm.sh need on top of the build's (dpkg-shlibdeps and
# dpkg-buildflags, file for CPack, rpmbuild) and the package checks (lintian, rpm, appstreamcli).
SWISHY_PACKAGING_PACKAGES=(
  dpkg-dev file rpm lintian appstream
)

# Installs the given Debian packages that are not installed yet (root, or sudo when not root).
swishy_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the given build directory with the given build type.
swishy_build() {
  local dir="$1" type="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$SWISHY_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  fi
  cmake --build "$dir" -j "$(nproc)"
}
