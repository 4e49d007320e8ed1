#!/bin/sh
# Builds the Debian package for ARCH (amd64, arm64, armhf; default: this machine's) into
# build-ARCH/ and checks it with lintian. Installs what it needs when it is missing.
# The build runs in a copy of the tree (build-ARCH/src), so the tree is left as it was.
set -eu
cd "$(dirname "$0")/.."

build_arch=$(dpkg --print-architecture)
arch=${1:-$build_arch}
case "$arch" in
amd64 | arm64 | armhf) ;;
*) echo "usage: scripts/package.sh [amd64|arm64|armhf]" >&2; exit 2 ;;
esac

wanted="cmake g++ make debhelper dpkg-dev lintian zlib1g-dev"
# Cross: the compiler, and the target's own run-time libraries, from which dpkg-shlibdeps
# takes the package's dependencies.
# Cross: the compiler, the target's own run-time libraries, from which dpkg-shlibdeps takes
# the package's dependencies, and the emulator that runs the programs here.
run=""
if [ "$arch" != "$build_arch" ]; then
  wanted="$wanted crossbuild-essential-$arch libc6:$arch libstdc++6:$arch zlib1g-dev:$arch qemu-user"
  # The target's loader and libraries are installed where its programs look for them, so
  # the emulator needs no -L (which also bends every path a test gives the program).
  case "$arch" in
  arm64) run="qemu-aarch64" ;;
  armhf) run="qemu-arm" ;;
  esac
fi
# shellcheck disable=SC2086
scripts/install-missing.sh $wanted

out="build-$arch"
rm -rf "$out/src" "$out"/voxa*.deb "$out"/voxa*.ddeb "$out"/voxa_*.changes "$out"/voxa_*.buildinfo
mkdir -p "$out/src"
tar --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -x -C "$out/src"

echo "== package for $arch (dpkg-buildpackage, log in $out/package.log)"
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$out/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage --host-arch="$arch" -b -us -uc) >"$out/package.log" 2>&1 ||
  { tail -40 "$out/package.log"; echo "package build failed for $arch"; exit 1; }

deb=$(ls "$out"/voxa_*_"$arch".deb)
root_ok=""
[ "$(id -u)" -ne 0 ] || root_ok="--allow-root"
# Errors and warnings fail; the tags kept on purpose are in debian/voxa.lintian-overrides.
lintian --fail-on error,warning --display-info $root_ok "$out"/voxa_*_"$arch".changes >"$out/lintian.log" 2>&1 ||
  { cat "$out/lintian.log"; echo "lintian rejects the $arch package"; exit 1; }
[ -s "$out/lintian.log" ] && cat "$out/lintian.log"
# Every program of the package reports the changelog's version and the package's machine.
version=$(cd "$out/src" && dpkg-parsechangelog -S Version)
unpacked="$out/unpacked"
rm -rf "$unpacked" && dpkg-deb -x "$deb" "$unpacked"
for prog in voxa voxaidx voxasysop; do
  said=$($run "$unpacked/usr/bin/$prog" --version)
  [ "$said" = "$prog (VOXA900 ONLINE) $version for $arch" ] ||
    { echo "$prog --version says \"$said\", the $arch package is $version"; exit 1; }
done
echo "ok: $deb ($(du -k "$deb" | cut -f1) KiB), lintian clean"
