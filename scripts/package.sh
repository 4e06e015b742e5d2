#!/usr/bin/env bash
# Builds the Debian package: a release build of both programs in build/package
# with Debian's hardening flags, then `cpack -G DEB`. Prints the path of the
# .deb as its last line.
# With --install, installs the package with apt afterwards, through sudo
# when not run as root.
# Usage: scripts/package.sh [--install]   (JOBS=N sets the parallel jobs, default up to 8)
set -euo pipefail
cd "$(dirname "$0")/.."

install=false
case "${1:-}" in
  --install) install=true ;;
  "") ;;
  *) echo "Usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

scripts/setup.sh
build=build/package
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DMARVEK_BUILD_GUI=ON \
  -DMARVEK_BUILD_TESTS=OFF \
  -DMARVEK_BUILD_BENCH=OFF \
  -DMARVEK_BUILD_FUZZERS=OFF \
  -DMARVEK_SANITIZE=OFF \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"

version=$(sed -n 's/^CPACK_PACKAGE_VERSION:.*=//p; s/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" | head -n 1)
arch=$(dpkg --print-architecture)
deb=$build/marvek-win_${version}_${arch}.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake) >"$build/cpack.log" 2>&1 || {
  cat "$build/cpack.log" >&2
  exit 1
}
[ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
if $install; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # apt takes a local package only by a path that names a folder.
  "${sudo[@]}" apt-get install -y "./$deb" >"$build/install.log" 2>&1 || {
    cat "$build/install.log" >&2
    exit 1
  }
fi
echo "$deb"
