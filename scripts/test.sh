#!/bin/sh
# Installs what the build needs when it is missing, builds the normal and the sanitizer
# configuration, and runs every test in both.
set -eu
cd "$(dirname "$0")/.."

need=""
for pkg in cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev telnet; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi

# Tests find the sample installation and fixtures here (ctest starts them in the tree too).
export VOXA_SOURCE_DIR="$(pwd)"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVOXA_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"

ctest --test-dir build --output-on-failure -j "$jobs" --timeout 120
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 240
