#!/usr/bin/env bash
# Renders the README's theme pictures with the headless replay mode: the hoop and the held ball in
# each of the five themes, on a plain desktop-blue background.
# Usage: tools/theme-shots.sh [path/to/swishy] [output dir]   (needs ImageMagick's convert)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
swishy="${1:-$root/build/swishy}"
out="${2:-$root/docs}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for theme in sor gameboy noir vapor blueprint; do
  printf 'theme %s\nframes 5\npointer 420 27\npress 420 27\ndrag 1550 420\nframes 60\nsnapshot %s/%s.png\n' \
    "$theme" "$work" "$theme" | XDG_CONFIG_HOME="$work/config" "$swishy" --replay - >/dev/null
  convert "$work/$theme.png" -crop 380x580+1480+500 +repage -background '#5a6e8c' -flatten "$out/theme-$theme.png"
done
echo "wrote $out/theme-{sor,gameboy,noir,vapor,blueprint}.png"
