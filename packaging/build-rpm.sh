#!/usr/bin/env bash
# Builds the RPM package in build-rpm/ and prints its path; install it with
# `sudo dnf install ./build-rpm/swishy-*.rpm` (zypper on openSUSE). See build-package.sh.
exec "$(dirname "$0")/build-package.sh" rpm
