#!/usr/bin/env bash
# Builds Qt base for 64-bit Windows with MinGW-w64 from Debian's own source
# package, the version of the host's Qt, once: it is kept outside the
# checkout, keyed by Qt version and compiler, and later calls only print its
# prefix.
#   scripts/windows_qt.sh          prints the prefix of the Windows Qt
# KORVANE_WINDOWS_CACHE sets where it is kept (default ~/.cache/korvane-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-windows}
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
prefix="$cache/qt-$qt_version-mingw-gcc-$compiler_version"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# An interrupted build goes on where it stopped.
work="$cache/qt-build-$qt_version"
mkdir -p "$work"
cd "$work"
source_dir=$(find . -maxdepth 1 -type d -name 'qtbase*' | head -n 1)
if [ -z "$source_dir" ]; then
  echo "windows_qt: fetching Debian's source of Qt base $qt_version" >&2
  apt-get source --download-only "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" >&2
  tar -xf qt6-base_*.orig.tar.* >&2
  source_dir=$(find . -maxdepth 1 -type d -name 'qtbase*' | head -n 1)
fi

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
echo "windows_qt: configuring and building Qt base for Windows (about an hour on 2 cores)" >&2
# The host's moc, rcc and uic serve the cross build. Tablets are not needed,
# and Debian's source leaves out the tablet driver's header. OpenGL stays on:
# the Windows platform plugin of Qt 6.4 does not build without it. Without
# Direct2D, Qt GUI leaves out the DirectWrite 3 font database that the
# plugin would still ask for: the plugin then uses the GDI one. FreeType
# stays: the offscreen platform that the suites run on draws text with it.
# The image formats and text formats that nothing here reads stay out, which
# makes the build shorter.
cmake -S "$source_dir" -B build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_opengl=ON -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF >&2
cmake --build build -j "$(nproc)" >&2
cmake --install build >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
