#!/usr/bin/env bash
# Installs what the Windows build and its tests need on a Debian machine, on
# top of what the Linux build needs: the MinGW-w64 cross compiler, Wine, NSIS,
# GoogleTest's source (built for Windows with the suites) and Debian's source
# packages (for Qt base).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
. "$root/scripts/apt_install.sh"

# Debian's mirror serves the source of the host's Qt version.
sources=/etc/apt/sources.list.d/korvane-deb-src.sources
if [ ! -f "$sources" ]; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $sudo_cmd tee "$sources" >/dev/null
  apt_get update
fi
install_missing g++-mingw-w64-x86-64-posix wine wine64 nsis dpkg-dev xz-utils zip googletest \
  fonts-dejavu-core fonts-liberation
