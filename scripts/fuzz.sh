#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (address and undefined-behaviour checks on)
# and runs each for a number of seconds (first argument, default 60). Targets can be named
# after it (dropfile config ...); without names all of them run. New interesting inputs go to
# build-fuzz-clang/corpus/NAME beside the committed seeds; a crash is saved there as crash-*.
# Each target ends by its time: a run that does not stop by itself a few seconds after it
# (an input that hangs where libFuzzer cannot interrupt it) is ended from outside.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
margin=5
[ $# -gt 0 ] && shift

# Absolute paths: the targets change into a temporary working directory.
build="$(pwd)/build-fuzz-clang"
seeds="$(pwd)/tests/fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXA_TESTS=ON -DVOXA_LIBFUZZER=ON \
  >/dev/null
names=${*:-$(ls tests/fuzz/*_fuzz.cpp | sed 's|.*/||; s|_fuzz\.cpp$||')}
targets=""
for n in $names; do targets="$targets fuzz_$n"; done
cmake --build "$build" -j2 --target $targets

status=0
for n in $names; do
  out="$build/corpus/$n"
  mkdir -p "$out"
  echo "== fuzz_$n for ${seconds}s"
  # The door writes messages for the sysop to standard error; libFuzzer keeps its own reports.
  # Recording the stack of every allocation and free, and holding 256 MB of freed blocks back
  # (each block handed out is then memory not touched for long), costs up to a third of an
  # input. An input frees well under a megabyte, so a use after free is still caught with
  # 32 MB held back; a crash found is replayed without these options (fuzz_NAME crash-...),
  # which reports the full stacks.
  asan=detect_leaks=0:malloc_context_size=0:quarantine_size_mb=32
  rc=0
  ASAN_OPTIONS=$asan timeout -k 2 "$((seconds + margin))" "$build/fuzz_$n" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -close_fd_mask=3 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$out/" -dict="$seeds/$n.dict" \
    "$out" "$seeds/corpus/$n" >"$out.log" 2>&1 || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "fuzz_$n did not stop by itself and was ended after $((seconds + margin))s" >>"$out.log"
  fi
  [ "$rc" -eq 0 ] || status=1
  tail -n 8 "$out.log"
done
exit $status
