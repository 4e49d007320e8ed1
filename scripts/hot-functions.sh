#!/bin/sh
# hot-functions.sh: writes program/hot-functions.txt, the door's functions that a key's echo and
# a screen's bytes run, in the order the link lays them out at the start of the program's code
# (CMakeLists.txt, VOXA_HOT_ORDER). Woken after a wait the processor finds little of the door in
# its caches and address translations; the fewer pages and lines that path spans, the sooner
# the echo goes out. Profiles the benchmark's door under callgrind in a build of its own,
# build-hot/, made without the layout: valgrind names only the functions inside the code's
# usual section. A few minutes. Run it again when that path changes; a name the link no longer
# finds is passed over.
set -eu
cd "$(dirname "$0")/.."
scripts/install-missing.sh valgrind python3
build=build-hot
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXA_TESTS=ON -DVOXA_HOT_ORDER=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target bench_door_bench \
  >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/key" "$tmp/screen"
grind="valgrind --tool=callgrind --demangle=no"
# One profile from each wait's end to the next write, and from the write to the next wait's end.
VOXA_TEST_EMULATOR="$grind --dump-after=*Waiting4Wait* --dump-before=write --callgrind-out-file=$tmp/key/callgrind.out.%p" \
  "$build/bench_door_bench" --benchmark_filter=KeyEcho >"$tmp/key.log" 2>&1 || { cat "$tmp/key.log"; exit 1; }
# The benchmark kills each door at its prompt, before callgrind would write: it writes in parts.
VOXA_TEST_EMULATOR="$grind --dump-every-bb=2000000 --callgrind-out-file=$tmp/screen/callgrind.out.%p" \
  "$build/bench_door_bench" --benchmark_filter=Screen100K >"$tmp/screen.log" 2>&1 || { cat "$tmp/screen.log"; exit 1; }
python3 scripts/hot_functions.py "$tmp/key" "$tmp"/screen/callgrind.out.* >"$tmp/hot.txt"
mv "$tmp/hot.txt" program/hot-functions.txt
echo "program/hot-functions.txt: $(wc -l <program/hot-functions.txt) functions"
