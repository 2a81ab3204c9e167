#!/usr/bin/env bash
# ESC during filewrite under the ASPI back-end (-a) on a real disk in a QEMU guest (see rig.sh): the transfer ends
# as a user break, with no drive-error report or count of bytes not written for the packet the break came in (a
# packet the drive had ended counts as taken, one it still holds is abandoned with its cause line), and the disk
# image holds whole packets only, from block 0 on, fewer than the file has; the disk then answers the next command.
#   disk_break_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
RIG_DISK_MB=16 rig_begin disk_break_test.sh "$@"

# Packets of 128 blocks of 512 bytes from a file as large as the disk, 16 MiB: many seconds of packets, in which ESC
# comes after a few.
size=$((16 * 1048576))
packet=$((128 * 512))
cat > "$work/job.sh" <<'JOB'
sg=$(ls /sys/block/sda/device/scsi_generic)
head -c $(($(cat /sys/block/sda/size) * 512)) /dev/zero | tr '\0' 'F' > /tmp/source.bin
echo "== break"
TOLVO_DEVICES=/dev/$sg timeout 300 ptyrun 'wait= ? ' \
  'send=enwrite(1); pktsize = 128; filewrite("/tmp/source.bin", 0)\r' sleep=2000 'send=\e' 'wait=\n ? ' \
  'send=tur()\r' 'wait=\n ? ' 'send=q\r' -- tolvo -acq 2>/tmp/err
echo "rc=$?"
echo "-- stderr"
cat /tmp/err
echo "-- end"
JOB
# The disk takes 20 writes a second, so that nearly all the time of the transfer is spent waiting for a packet
# started, and ESC comes while one is.
RIG_DISK_OPTIONS=throttling.iops-write=20 rig_job "$work/job.sh"

text=$(rig_section break | tr -d '\r')
echo "--- the break, as the guest's console showed it"
echo "$text"
rig_check "the transfer ends as a user break" rig_has "$text" "User Break"
rig_check "no drive error is reported for the packet ESC interrupted" rig_lacks "$text" "Early Drive Error termination:"
rig_check "no bytes are counted as not written" rig_lacks "$text" "bytes not written"
rig_check "the disk answers the next command" grep -qx "0" <<<"$(sed -n '/ ? tur()$/,/ ? q$/p' <<<"$text")"
rig_check "the program ended normally" rig_has "$text" "rc=0"
# The source bytes differ from every byte of the image: what changed is what was written, from byte 1 on.
read -r count first last <<<"$(cmp -l "$work/disk.orig" "$work/disk.img" | awk 'NR == 1 { first = $1 }
  { last = $1; n++ } END { print n + 0, first + 0, last + 0 }')"
rig_check "the written bytes run from block 0 without a gap ($count bytes, $first to $last)" \
  test "$count" -gt 0 -a "$first" = 1 -a "$last" = "$count"
rig_check "the image holds whole packets only ($count bytes, packets of $packet)" test $((count % packet)) = 0
rig_check "ESC came before the end of the file" test "$count" -lt "$size"

rig_end "all disk break checks passed"
