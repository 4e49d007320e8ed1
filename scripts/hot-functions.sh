#!/bin/sh
# hot-functions.sh [BUILD]: writes program/hot-functions.txt, the door's functions that a key's
# echo and a screen's bytes run, in the order the link lays them out at the start of the
# program's code (CMakeLists.txt, VOXA_HOT_ORDER). Woken after a wait the processor finds
# little of the door in its caches and address translations; the fewer pages and lines that
# path spans, the sooner the echo goes out. Runs BUILD's benchmark (default build/) with the
# door under callgrind: a few minutes. Run it again when that path changes; a name the link
# no longer finds is passed over.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/bench_door_bench" ] || { echo "no $build/bench_door_bench: build with VOXA_TESTS=ON" >&2; exit 1; }
scripts/install-missing.sh valgrind python3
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
