#!/usr/bin/env bash
# Builds the Debian package in build-deb/ and prints its path; install it with
# `sudo apt install ./build-deb/swishy_*.deb` (or dpkg -i). See build-package.sh.
exec "$(dirname "$0")/build-package.sh" deb
