#!/bin/sh
# install-missing.sh PACKAGE... installs those of the Debian packages that are missing, with
# sudo when not root. A package of another architecture (libc6:arm64) adds that architecture.
set -eu
need=""
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
[ -n "$need" ] || exit 0
echo "Installing:$need"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
for pkg in $need; do
  case "$pkg" in
  *:*)
    arch=${pkg#*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch"
    ;;
  esac
done
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
