#!/usr/bin/env bash
# Reading a real drive: in the QEMU guest of the real-drive rig (tests/qemu/rig.sh), 600 READ(10) commands of 32
# blocks (2048 bytes each) at LBA 0, 32, 64, ... sent in four forms, in interleaved rounds:
#   reads   a script calling reads(k * 32, 32) 600 times (tolvo -f)
#   typed   the same commands as a user command list typed at the console prompt, one line each (tolvo -c), the
#           program's output going to a file that is searched afterwards
#   piped   the same typed lines with the output piped straight into grep
#   sg_dd   sg3-utils' sg_dd reading the same blocks with the same transfer size (bs=2048 bpt=32), the peer
# Each is timed from within, so start-up is left out: tick()/tock() around the loop or the typed lines, and
# sg_dd's own transfer time. The console writes each line's echo as the line is entered; into a pipe every such
# write wakes the reader, which on the guest's one emulated processor costs more than the line itself, while
# sg_dd writes nothing per block. So typed compares the program with its peer, and piped shows what a reader
# on the other end of a pipe adds. Prints each one's median and best round and their ratios to sg_dd's, and the median
# of the ratios taken round by round (each to the sg_dd run of its own round). On a busy machine the emulated
# guest's times vary from round to round: the best rounds and the ratios within a round compare the costs most
# closely. Not a test: run by hand, on a release build:
#   bash bench/drive_read_bench.sh TOLVO_EXE PTYRUN_EXE [ROUNDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/qemu/rig.sh"
[ $# -ge 2 ] || { echo "usage: drive_read_bench.sh TOLVO_EXE PTYRUN_EXE [ROUNDS]" >&2; exit 2; }
rounds=${3:-3}
rig_check_host || exit 77
command -v sg_dd >/dev/null || { echo "drive_read_bench: sg_dd is not installed (sg3-utils)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commands=600
blocks=32
# The disc holds all the blocks read: 600 * 32 blocks of 2048 bytes is 37.5 MiB.
RIG_DISC_MB=40 RIG_TOOLS=sg_dd rig_prepare "$1" "$2" "$work" || { echo "the guest could not be prepared" >&2; exit 1; }

cat > "$work/reads.zs" <<ZS
var k;
autoshow = 0;
tick();
for (k = 0; k < $commands; k++) reads(k * $blocks, $blocks);
print("reads ms ", tock(), "\n");
ZS
echo "rd10 : 0x28, 0, a, a, a, a, 0, 0, $blocks, 0 : r $((blocks * 2048)) //READ(10)" > "$work/cmds.txt"
{
  echo 'loadcmds("/work/cmds.txt");'
  echo 'autoshow = 0;'
  echo 'tick();'
  for ((k = 0; k < commands; k++)); do echo "rd10 $((k * blocks))"; done
  echo 'print("typed ms ", tock(), "\n");'
  echo 'q'
} > "$work/typed.txt"
cat > "$work/job.sh" <<JOB
round=0
while [ \$round -lt $rounds ]; do
  round=\$((round + 1))
  tolvo -f /work/reads.zs | grep '^reads ms'
  tolvo -c < /work/typed.txt > /tmp/typed.out
  grep '^typed ms' /tmp/typed.out
  tolvo -c < /work/typed.txt | sed -n 's/^typed ms/piped ms/p'
  sg_dd if=/dev/sg0 of=/dev/null bs=2048 bpt=$blocks count=$((commands * blocks)) time=1 2>&1 |
    sed -n 's/^time to transfer data: *\([0-9.]*\) secs.*/sg_dd ms \1/p'
done
JOB
out="$work/guest.txt"
rig_run "$work" "$work/job.sh" "$work/reads.zs" "$work/cmds.txt" "$work/typed.txt" > "$out"
rc=$?
if [ $rc -ne 0 ]; then
  cat "$out"
  echo "the guest job ended with $rc" >&2
  exit 1
fi
# The times of one kind in milliseconds (sg_dd gives seconds), sorted.
times() { awk -v name="$1" '$1 == name && $2 == "ms" { v = $3; if (name == "sg_dd") v *= 1000; print v }' "$out" | sort -n; }
median() { times "$1" | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)] }'; }
best() { times "$1" | head -n 1; }
for name in reads typed piped sg_dd; do
  [ -n "$(median "$name")" ] || { cat "$out"; echo "no figures for $name" >&2; exit 1; }
done
# The median of one kind's ratios to the sg_dd time of the same round (each round ends with its sg_dd run).
roundRatio() {
  awk -v name="$1" '$2 == "ms" { if ($1 == "sg_dd") { if (v != "") print v / ($3 * 1000); v = "" } else if ($1 == name) v = $3 }' \
    "$out" | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)] }'
}
echo "$commands READ(10) of $blocks blocks in the guest, $rounds rounds:"
printf '  %-6s %10s %8s %10s %8s %10s\n' "" median ratio best ratio "per round"
for name in reads typed piped sg_dd; do
  awk -v name="$name" -v m="$(median "$name")" -v b="$(best "$name")" -v pm="$(median sg_dd)" -v pb="$(best sg_dd)" \
    -v r="$(if [ "$name" = sg_dd ]; then echo 1; else roundRatio "$name"; fi)" \
    'BEGIN { printf "  %-6s %7.1f ms %7.2fx %7.1f ms %7.2fx %9.2fx\n", name, m, m / pm, b, b / pb, r }'
done
