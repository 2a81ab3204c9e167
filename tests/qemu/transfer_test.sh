#!/usr/bin/env bash
# File transfer and search on a real drive in a QEMU guest (see rig.sh), through both back-ends: fileread of the
# disc's first 64 KiB gives a file identical to the image's first 64 KiB, and search finds the primary volume
# descriptor's "CD001" at block 16 and nowhere before it; the shipped read-verify script, run without arguments,
# reads every block of the disc without an error.
#   transfer_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin transfer_test.sh "$@"
blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))

cat > "$work/transfer.zs" <<'ZS'
print("fileread ", fileread("/tmp/head.bin", 0, 65536), "\n");
print("search at 16 ", search(16, "CD001", 1, 17), "\n");
print("search before 16 ", search(0, "CD001", -1, 16), "\n");
print("search from 0 ", search(0, "CD001"), "\n");
ZS
# Each back-end prints "== NAME", the script's output, "rc=N", and whether the file read is the image's start.
cat > "$work/job.sh" <<'JOB'
head -c 65536 /work/disc.iso > /tmp/image.bin
for backend in spti aspi; do
  option=
  [ $backend = aspi ] && option=-a
  rm -f /tmp/head.bin
  echo "== $backend"
  timeout 120 tolvo $option -f /work/transfer.zs
  echo "rc=$?"
  if cmp -s /tmp/head.bin /tmp/image.bin; then echo "cmp: same"; else echo "cmp: different"; fi
  timeout 300 tolvo $option -f /work/readverify.zs
  echo "readverify exit $?"
done
JOB
rig_job "$work/job.sh" "$work/transfer.zs" "$here/../../data/scripts/readverify.zs"

failures=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
has() { grep -qF -- "$2" <<<"$1"; }
for backend in spti aspi; do
  text=$(rig_section $backend)
  check "$backend: fileread of 64 KiB returns 65536" has "$text" "fileread 65536"
  check "$backend: the file is the image's first 64 KiB (cmp)" has "$text" "cmp: same"
  check "$backend: search finds CD001 at offset 1 of block 16" has "$text" "search at 16 1"
  check "$backend: and shows it from the match on" has "$text" "00000001:  43 44 30 30 31 "
  check "$backend: no block before 16 holds it" has "$text" "search before 16 0"
  check "$backend: a search from block 0 finds it too" has "$text" "search from 0 1"
  check "$backend: the script ended normally" has "$text" "rc=0"
  check "$backend: readverify takes the whole disc" has "$text" "Read-verify of $blocks blocks from LBA 0"
  check "$backend: readverify's progress reaches the last block" has "$text" "100% up to LBA $((blocks - 1)), 0 errors"
  check "$backend: readverify reads every block" has "$text" "Read-verify done: $blocks blocks, 0 errors"
  check "$backend: readverify ends normally" has "$text" "readverify exit 0"
done

if [ $failures -ne 0 ]; then
  echo "--- the guest's output"
  cat "$out"
  exit 1
fi
echo "all transfer checks passed"
