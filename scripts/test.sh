#!/bin/sh
# Installs what the build needs when it is missing, builds the normal and the sanitizer
# configuration, runs every test in both, builds the programs on a machine without the test
# packages, installs them under a prefix and builds the Debian package. Leaves the tree as it
# found it: everything it makes is in build*/ or a temporary directory.
set -eu
cd "$(dirname "$0")/.."
echo "scripts/test.sh: checks the layers, builds build/ and build-asan/ (sanitizers) and runs"
echo "every test in both, then a build without the test packages, an install and the package"

scripts/install-missing.sh cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  libvterm-dev zlib1g-dev telnet groff-base man-db dpkg-dev debhelper lintian python3

tree_before=""
in_git=false
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  in_git=true
  tree_before=$(git status --porcelain)
fi

echo "== layers (scripts/include_cycles.py)"
python3 scripts/include_cycles.py

# Tests find the sample installation and fixtures here (ctest starts them in the tree too);
# each test copies what it uses.
export VOXA_SOURCE_DIR="$(pwd)"

jobs=$(nproc 2>/dev/null || echo 2)
echo "== build/ and build-asan/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXA_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVOXA_SANITIZE=ON -DVOXA_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"

echo "== tests in build/"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 120
echo "== tests in build-asan/"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 240

# A machine with only a compiler and CMake: the test packages are hidden from the configure
# step, which must still succeed, say in one line what is left out, and build the programs.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
plain="$scratch/build"
echo "== build without the test packages"
PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH= cmake -S . -B "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
grep -q "Tests, fuzz targets and benchmarks are off: missing GoogleTest" "$scratch/configure.log" ||
  { echo "configure did not say the tests are off"; cat "$scratch/configure.log"; exit 1; }
cmake --build "$plain" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
for prog in voxa voxaidx voxasysop; do
  [ -x "$plain/$prog" ] || { echo "plain build has no $prog"; exit 1; }
done
if ls "$plain" | grep -q -e '^test_' -e '^fuzz_' -e '^bench_'; then
  echo "plain build compiled test programs"; exit 1
fi
echo "ok: the three programs build without the test packages"

# Installing: the programs, the sample, the guides, a README that names the paths installed
# and a manual page per program under a prefix; each page renders without a warning.
prefix="$scratch/prefix"
echo "== install"
cmake --install "$plain" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
for f in bin/voxa bin/voxaidx bin/voxasysop share/voxa/samples/DOOR.CFG \
  share/voxa/samples/Voxa.cfg share/voxa/samples/voxatxt.srt share/voxa/samples/voxaidx.idx \
  share/voxa/samples/VOXA1.ANS share/voxa/samples/dropfiles/DOOR.SYS share/doc/voxa/README.md \
  share/doc/voxa/hosts/any-host.md share/doc/voxa/hosts/enigma.md; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
for path in bin/voxa share/voxa/samples/ share/doc/voxa/hosts/ share/man/man1/; do
  grep -q "$prefix/$path" "$prefix/share/doc/voxa/README.md" ||
    { echo "the installed README does not name $prefix/$path"; exit 1; }
done
for prog in voxa voxaidx voxasysop; do
  page="$prefix/share/man/man1/$prog.1"
  [ -f "$page" ] || { echo "no manual page for $prog"; exit 1; }
  warnings=$( { groff -man -ww -z "$page"; MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
  [ -z "$warnings" ] || { echo "$prog.1 renders with warnings:"; echo "$warnings"; exit 1; }
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS" ||
    { echo "$prog.1 has no EXIT STATUS section"; exit 1; }
  "$prefix/bin/$prog" --version | grep -q "^$prog (VOXA900 ONLINE) " ||
    { echo "$prog --version"; exit 1; }
  "$prefix/bin/$prog" --help | grep -q "^usage: $prefix/bin/$prog " || { echo "$prog --help"; exit 1; }
done
echo "ok: installed under a prefix"

# The Debian package for this machine (lintian-clean, every program's --version checked);
# it asks only for run-time libraries.
scripts/package.sh
arch=$(dpkg --print-architecture)
deb=$(ls build-"$arch"/voxa_*_"$arch".deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q "libc6" || { echo "package depends on: $depends"; exit 1; }
if echo "$depends" | grep -q -i -e "-dev" -e gtest -e gmock -e vterm -e benchmark; then
  echo "package depends on build or test packages: $depends"; exit 1
fi
contents=$(dpkg-deb -c "$deb")
for f in usr/share/man/man1/voxasysop.1.gz usr/share/doc/voxa/copyright \
  usr/share/doc/voxa/changelog.gz usr/share/doc/voxa/README.md; do
  echo "$contents" | grep -q " \./$f$" || { echo "package has no $f"; exit 1; }
done
echo "ok: packaged ($deb: $depends)"

if $in_git && [ "$(git status --porcelain)" != "$tree_before" ]; then
  echo "the tests changed the tree:"; git status --short; exit 1
fi
echo "ok: every check passed"
