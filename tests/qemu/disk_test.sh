#!/usr/bin/env bash
# A disk as the unit that start-up selects, in a QEMU guest (see rig.sh): named by its SCSI generic node, the ATA
# disk starts with blocks of 512 bytes, so `write(1090, 1)` writes block 1090 and nothing else of the disk image
# changes; named by its block node, it is refused with the way in that works.
#   disk_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin disk_test.sh "$@"

cat > "$work/job.sh" <<'JOB'
sg=$(ls /sys/block/sda/device/scsi_generic)
echo "sg=$sg"
echo "== write"
TOLVO_DEVICES=/dev/$sg timeout 60 tolvo -q -e 'println(blksize); fillwt(0x2A, 0, 4096); println(write(1090, 1));'
echo "rc=$?"
echo "== block node"
TOLVO_DEVICES=/dev/sda timeout 60 tolvo -q -e 'println("ran");'
echo "rc=$?"
JOB
rig_job "$work/job.sh"

sg=$(sed -n 's/^sg=\(sg[0-9]*\)$/\1/p' "$out")
rig_check "the disk has an sg node ($sg)" test -n "$sg"
rig_check "the disk starts with blocks of 512 bytes and the write succeeds" test "$(rig_section write)" = "512
0
rc=0"
# cmp -l lists each differing byte, its offset counted from 1: exactly the 512 bytes of block 1090.
changed=$(cmp -l "$work/disk.orig" "$work/disk.img" | awk 'NR == 1 { first = $1 } { last = $1; n++ }
  END { print n + 0, first + 0, last + 0 }')
rig_check "only block 1090 of the disk changed ($changed)" test "$changed" = "512 $((1090 * 512 + 1)) $((1091 * 512))"
block=$(rig_section 'block node')
rig_check "the block node is refused, naming the sg node" grep -qF "TOLVO_DEVICES: \"/dev/sda\" is not a SCSI generic (sg) \
or CD-ROM (sr) device node; for the disk use its SCSI generic node /dev/$sg, or real-all" <<<"$block"
rig_check "and start-up ends with 1" grep -qx "rc=1" <<<"$block"

rig_end "all disk checks passed"
