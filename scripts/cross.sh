#!/bin/sh
# cross.sh ARCH (arm64, armhf): builds the Debian package for a Raspberry Pi's machine with
# Debian's cross compiler into build-ARCH/ (scripts/package.sh), and for arm64 also builds the
# tests and runs them here under qemu-user, so that a fault of alignment, char signedness or
# word size shows before a sysop's Pi does. Installs what it needs; non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
arm64 | armhf) ;;
*) echo "usage: scripts/cross.sh arm64|armhf" >&2; exit 2 ;;
esac
began=$(date +%s)
scripts/package.sh "$arch"
[ "$arch" = arm64 ] || exit 0

triplet=aarch64-linux-gnu
scripts/install-missing.sh libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 zlib1g-dev:arm64 \
  pkg-config qemu-user
# Named, not left to binfmt_misc, which a container may not offer: the test programs through
# CMake's emulator, the programs the tests start through VOXA_TEST_EMULATOR. The arm64
# loader and libraries are installed (libc6:arm64), so no -L: it would make the emulator look
# up every path under its prefix first, which the tests' own paths do not survive.
emulator="qemu-aarch64"
tests="build-arm64/tests"
jobs=$(nproc 2>/dev/null || echo 2)
echo "== arm64 tests under $emulator (build in $tests)"
PKG_CONFIG_LIBDIR=/usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig \
  cmake -S . -B "$tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXA_TESTS=ON \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
  -DCMAKE_C_COMPILER=$triplet-gcc -DCMAKE_CXX_COMPILER=$triplet-g++ \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >"$tests.configure.log" 2>&1 ||
  { cat "$tests.configure.log"; exit 1; }
cmake --build "$tests" -j "$jobs" >"$tests.build.log" 2>&1 || { tail -60 "$tests.build.log"; exit 1; }
start=$(date +%s)
VOXA_SOURCE_DIR="$(pwd)" VOXA_TEST_EMULATOR="$emulator" \
  ctest --test-dir "$tests" --output-on-failure -j "$jobs" --timeout 600
now=$(date +%s)
echo "ok: arm64 tests passed under $emulator in $((now - start)) s (package, build and tests $((now - began)) s)"
