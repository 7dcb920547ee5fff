#!/usr/bin/env bash
# Cross-builds the tester, korvane_ctl and the simulator as 64-bit Windows
# programs into build-windows/ of the checkout, with the Qt DLLs, the platform
# plugins and the MinGW runtime beside them, so that the folder runs as it is
# (under Wine here, or copied to a Windows PC). Sets the machine up first and
# builds Qt base for Windows once (scripts/windows_qt.sh keeps it outside the
# checkout for later runs).
#   scripts/windows_build.sh [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
"$root/scripts/windows_setup.sh"
qt=$("$root/scripts/windows_qt.sh")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# The test suites are not built for Windows yet: they use POSIX facilities
# (FIFOs, signals, symbolic links, tmpfs) that have no Windows form so far.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" \
  "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

# What the programs load at run time: Qt's DLLs and plugins, and the MinGW
# runtime (the C++ library, the unwinder and the POSIX threads).
cp -u "$qt"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$build/"
mkdir -p "$build/platforms"
cp -u "$qt"/plugins/platforms/*.dll "$build/platforms/"
gcc_lib=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp -u "$gcc_lib/$dll" "$build/"; done
cp -u /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$build/"
echo "windows_build: the Windows programs are in $build"
