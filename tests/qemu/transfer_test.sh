#!/usr/bin/env bash
# File transfer and search on a real drive in a QEMU guest (see rig.sh), through both back-ends: fileread of the
# whole disc (a 6 MiB image of distinct blocks, so that a packet of a quarter buffer, 2 MiB, is far above the
# drive's largest request) gives a file identical to the image, the ASPI adapter reports the drive's largest request
# as its maximum transfer, search finds the primary volume descriptor's "CD001" at block 16 and nowhere before it,
# and the shipped read-verify script, run without arguments, reads every block of the disc without an error.
#   transfer_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
RIG_DISC_MB=6 RIG_DISC_NUMBERED=1 rig_begin transfer_test.sh "$@"
blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))

cat > "$work/transfer.zs" <<'ZS'
print("fileread ", fileread("/tmp/all.bin", 0, int(ARGV[1])), "\n");
scan();
print("search at 16 ", search(16, "CD001", 1, 17), "\n");
print("search before 16 ", search(0, "CD001", -1, 16), "\n");
print("search from 0 ", search(0, "CD001"), "\n");
ZS
# Each back-end prints "== NAME", the script's output, "rc=N", whether the file read is the whole image, and the
# read-verify script's output.
# The drive's largest request comes first, as the kernel gives it.
cat > "$work/job.sh" <<'JOB'
echo "limit $(( $(cat /sys/block/sr0/queue/max_sectors_kb) * 1024 ))"
for backend in spti aspi; do
  option=
  [ $backend = aspi ] && option=-a
  rm -f /tmp/all.bin
  echo "== $backend"
  timeout 300 tolvo $option -f /work/transfer.zs "$(stat -c %s /work/disc.iso)"
  echo "rc=$?"
  if cmp -s /tmp/all.bin /work/disc.iso; then echo "cmp: same"; else echo "cmp: different"; fi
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
size=$(stat -c %s "$work/disc.iso")
limit=$(sed -n 's/^limit \([0-9]*\)$/\1/p' "$out")
check "the drive names a limit below a packet of 2 MiB ($limit)" test -n "$limit" -a "${limit:-0}" -gt 0 \
  -a "${limit:-0}" -lt 2097152
check "aspi: the adapter reports the drive's limit" \
  has "$(rig_section aspi)" "Max transfer length         = $limit"
for backend in spti aspi; do
  text=$(rig_section $backend)
  check "$backend: fileread of the whole disc returns $size" has "$text" "fileread $size"
  check "$backend: the file is the whole image (cmp)" has "$text" "cmp: same"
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
