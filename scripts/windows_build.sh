#!/usr/bin/env bash
# Cross-builds the tester, korvane_ctl, the simulator and the test suites as
# 64-bit Windows programs into build-windows/ of the checkout, with the Qt
# DLLs, the platform plugins and the MinGW runtime beside them, so that the
# folder runs as it is (under Wine here, or copied to a Windows PC). Sets the
# machine up first and builds Qt base for Windows once
# (scripts/windows_qt.sh keeps it outside the checkout for later runs).
#   scripts/windows_build.sh [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
"$root/scripts/windows_setup.sh"
qt=$("$root/scripts/windows_qt.sh")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_FIND_ROOT_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" \
  "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "windows_build: the Windows programs are in $build"
