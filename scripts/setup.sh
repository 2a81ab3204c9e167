#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds.
#   scripts/setup.sh [target...]             the normal build in build/ (every target, or those named)
#   scripts/setup.sh --sanitize [target...]  the AddressSanitizer + UBSan build in build-asan/
#   scripts/setup.sh --bench                 the normal build plus tclsh, the peer of bench/script_bench
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev locales libwxgtk3.2-dev libglib2.0-dev)
# The real-drive rig (tests/qemu): a QEMU guest with a kernel, busybox and an ISO image.
packages+=(qemu-system-x86 linux-image-amd64 busybox-static genisoimage cpio)
# More packages a caller needs besides the build (scripts/test.sh: the X tools of the window tests).
read -r -a extra <<< "${TOLVO_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
bench=0
if [ "${1:-}" = "--bench" ]; then
  bench=1
  packages+=(tcl)
  shift
fi

missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DTOLVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  shift
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
if ((bench)); then
  echo "Run: $build/bench/script_bench [rounds] [divisor]"
fi
