#!/usr/bin/env bash
# The first device built-ins on a real drive in a QEMU guest (see rig.sh): one script, run on /dev/sr0 through the
# pass-through and the ASPI back-end and on the virtual drive made from the same image, gets the same INQUIRY
# peripheral type, READ CAPACITY and primary volume descriptor each time, and an INQUIRY answer shorter than its
# allocation length ends in zeros, never in bytes of the read before it (the sg driver hands back the whole length).
#   device_builtins_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin device_builtins_test.sh "$@"
blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))

cat > "$work/first.zs" <<'ZS'
var status = inq();
var k, stale;
print("inq ", status, " type ", rdbuf(0) % 32, "\n");
status = rdcap();
print("rdcap ", status, " last ", getval(0, 4), " block ", getval(4, 4), "\n");
status = read(16, 1);
print("read ", status, " id ", getrd(1, 5), "\n");
status = inq(96);
stale = 0;
for (k = 36; k < 96; k++) if (rdbuf(k) != 0) stale++;
print("inq(96) ", status, " nonzero past 36 ", stale, "\n");
ZS
cat > "$work/job.sh" <<'JOB'
for case in spti aspi virtual; do
  echo "== $case"
  case $case in
    spti) timeout 60 tolvo -f /work/first.zs ;;
    aspi) timeout 60 tolvo -a -f /work/first.zs ;;
    virtual) TOLVO_DEVICES=virtual:cdrom:/work/disc.iso timeout 60 tolvo -f /work/first.zs ;;
  esac
  echo "rc=$?"
done
JOB
rig_job "$work/job.sh" "$work/first.zs"

expected="inq 0 type 5
rdcap 0 last $((blocks - 1)) block 2048
read 0 id CD001
inq(96) 0 nonzero past 36 0
rc=0"
failures=0
for c in spti aspi virtual; do
  got=$(rig_section "$c")
  if [ "$got" = "$expected" ]; then
    echo "ok: $c"
  else
    echo "FAIL: $c gave:"
    echo "$got"
    failures=$((failures + 1))
  fi
done
if [ $failures -ne 0 ]; then
  echo "--- expected for each:"
  echo "$expected"
  exit 1
fi
echo "all device built-in checks on the real drive passed"
