#!/bin/sh
# Builds what is missing and starts the door in local mode on the sample installation.
set -eu
cd "$(dirname "$0")/.."
if [ ! -x build/voxa ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target voxa
fi
cd samples
exec ../build/voxa DOOR.CFG LOCAL
