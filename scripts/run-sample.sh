#!/bin/sh
# Installs the build tools when they are missing, builds the three programs and starts the
# door in local mode on the sample installation. Its log goes to build/sample.log (VOXA_LOG
# overrides), so that the tree stays as it was.
# Extra arguments are passed on to the door after "DOOR.CFG LOCAL".
set -eu
cd "$(dirname "$0")/.."
scripts/install-missing.sh cmake g++ make

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Incremental: only what changed since the last run is rebuilt. The sysop's tools are built
# too, since the sample is looked after with build/voxaidx and build/voxasysop.
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target voxa voxaidx voxasysop >/dev/null

VOXA_LOG=${VOXA_LOG:-$(pwd)/build/sample.log}
export VOXA_LOG
cd samples
exec ../build/voxa DOOR.CFG LOCAL "$@"
