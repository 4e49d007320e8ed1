#!/bin/sh
# Installs the build tools when they are missing, builds the three programs and starts the
# door in local mode on the sample installation.
# Extra arguments are passed on to the door after "DOOR.CFG LOCAL".
set -eu
cd "$(dirname "$0")/.."

need=""
for pkg in cmake g++ make; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "Installing:$need" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Incremental: only what changed since the last run is rebuilt. The sysop's tools are built
# too, since the sample is looked after with build/voxaidx and build/voxasysop.
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target voxa voxaidx voxasysop >/dev/null

cd samples
exec ../build/voxa DOOR.CFG LOCAL "$@"
