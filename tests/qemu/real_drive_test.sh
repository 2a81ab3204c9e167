#!/usr/bin/env bash
# Real-drive checks in a QEMU guest (see rig.sh): odd-length transfers (INQUIRY of 5 bytes) do not block; a request
# the drive never finishes ends on the ASPI time-out, on ESC and on the kernel's time-out with a cause line, one
# given up is followed by a reset attempt and a line saying how it went, the next command answers or says why not,
# and the drive is usable again once the kernel has let the request go; an image's READ CAPACITY and end match
# between the real drive and the virtual drive made from it.
#   real_drive_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin real_drive_test.sh "$@"

blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))
cat > "$work/cmds" <<CMDS
oddinq : 0x12, 0, 0, 0, 5, 0 : r 5 // INQUIRY of 5 bytes, sent with an even host length
short : 0x28, 0, 0, 0, 0, 0x10, 0, 0, 2, 0 : r 2048 // READ(10) of 2 blocks into 2048 bytes
tu : 0, 0, 0, 0, 0, 0 : n
rcap : 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0 : r 8
past : 0x28, 0, $((blocks >> 24 & 255)), $((blocks >> 16 & 255)), $((blocks >> 8 & 255)), $((blocks & 255)), 0, 0, 1, 0 : r 2048
CMDS
# Each case prints "== NAME", the console's output, "rc=N", "-- stderr", its standard error, "-- end".
cat > "$work/job.sh" <<'JOB'
run_case() {
  name=$1
  shift
  echo "== $name"
  "$@" 2>/tmp/err
  echo "rc=$?"
  echo "-- stderr"
  cat /tmp/err
  echo "-- end"
}
feed() { printf 'loadcmds("/work/cmds")\n'; printf '%s\n' "$@"; }
feed oddinq 'inq(1)' tu > /tmp/odd.txt
feed rcap past > /tmp/cap.txt
# After the READ(10) given up on the ASPI time-out, the drive may hold it until the kernel lets it go: the loop of
# TEST UNIT READY waits up to 30 s for that before the last one, which must answer.
feed short tu 'var t0 = time(); while (tur() != 0 && time() - t0 < 30) { sleep(250); }' tu > /tmp/short.txt
feed short tu > /tmp/timeout.txt
run_case odd-spti timeout 60 tolvo -cq < /tmp/odd.txt
run_case odd-aspi timeout 60 tolvo -acq < /tmp/odd.txt
run_case capacity-real timeout 60 tolvo -cq < /tmp/cap.txt
run_case capacity-virtual env TOLVO_DEVICES=virtual:cdrom:/work/disc.iso timeout 60 tolvo -cq < /tmp/cap.txt
run_case short-aspi env TOLVO_TEST_TIMEOUT=5 timeout 120 tolvo -acq < /tmp/short.txt
run_case short-timeout env TOLVO_TEST_TIMEOUT=4 timeout 120 tolvo -cq < /tmp/timeout.txt
# After ESC a command the drive cannot take yet is sent back within about a second; the drive lets the request go
# once the kernel has timed it out (8 s) and reset the link, which the loop of TEST UNIT READY waits for.
run_case short-esc env TOLVO_TEST_TIMEOUT=8 timeout 300 ptyrun 'wait= ? ' 'send=loadcmds("/work/cmds")\r' \
  'wait=\n ? ' 'send=short\r' sleep=3000 'send=\e' 'wait=\n ? ' 'send=tu\r' \
  'wait=\n ? ' 'send=var n = 0; while (tur() != 0 && n < 200) { n = n + 1; }\r' \
  'wait=\n ? ' 'send=tu\r' 'wait=\n ? ' 'send=q\r' -- tolvo -cq
JOB
rig_job "$work/job.sh" "$work/cmds"

failures=0
console() { rig_section "$1" | sed '/^rc=/,$d'; }
errors() { rig_section "$1" | sed -n '/^-- stderr$/,/^-- end$/p' | sed '1d;$d'; }
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
has() { grep -qF -- "$2" <<<"$1"; }
status_after() {  # the result printed for the Nth run of a user command: the line before its next prompt
  console "$1" | tr -d '\r' | awk -v cmd=" ? $2" -v n="$3" '
    /^ \? / { if (take) { print last; take = 0; exit } if ($0 == cmd && ++seen == n) take = 1; next }
    take { last = $0 }
    END { if (take) print last }'
}

for c in odd-spti odd-aspi; do
  check "$c: INQUIRY of 5 bytes answers at once" has "$(console $c)" "00000000:  05 "
  check "$c: it ends with good status" test "$(status_after $c oddinq 1)" = 0
  check "$c: so does inq(1), sent as INQUIRY of 5 bytes" test "$(status_after $c 'inq(1)' 1)" = 0
  check "$c: the drive still answers" test "$(status_after $c tu 1)" = 0
  check "$c: the program was not stuck" has "$(rig_section $c)" "rc=0"
done

real_cap=$(console capacity-real | grep -m1 '^00000000:')
virtual_cap=$(console capacity-virtual | grep -m1 '^00000000:')
check "READ CAPACITY of the image matches: real '$real_cap', virtual '$virtual_cap'" \
  test -n "$real_cap" -a "$real_cap" = "$virtual_cap"
check "READ CAPACITY gives the image's last block" \
  has "$real_cap" "$(printf '%02x %02x %02x %02x 00 00 08 00' $((blocks - 1 >> 24 & 255)) $((blocks - 1 >> 16 & 255)) \
    $((blocks - 1 >> 8 & 255)) $((blocks - 1 & 255)))"
for c in capacity-real capacity-virtual; do
  check "$c: a read just past the image gives 05/21/00" has "$(console $c)" "05/21/00"
done

reset_line() {  # the line after an abandoned request: the drive was reset, or it still holds the request
  grep -E "^Device command 28h: the drive (was reset|could not be reset|had ended)" <<<"$1"
}
# The Nth TEST UNIT READY either answers, or was sent back with its reason, or timed out (135, which a busy machine
# can bring about) with a cause line for it on standard error.
answered_or_told() {
  local status
  status=$(status_after "$1" tu "$2")
  [ "$status" = 0 ] && return 0
  [ "$status" = "$3" ] && has "$(errors "$1")" "the drive still holds an abandoned request; this request was not sent" &&
    return 0
  [ "$status" = 135 ] && has "$(errors "$1")" "Device command 00h: "
}

check "short-aspi: the overlong READ(10) ends with 135" test "$(status_after short-aspi short 1)" = 135
check "short-aspi: a cause line on standard error" has "$(errors short-aspi)" "Device command 28h: "
check "short-aspi: the request given up is followed by a reset line" reset_line "$(errors short-aspi)"
check "short-aspi: the next command answers or says why not" answered_or_told short-aspi 1 130
check "short-aspi: a later command works" test "$(status_after short-aspi tu 2)" = 0
check "short-timeout: the kernel's time-out ends the READ(10) with 255" test "$(status_after short-timeout short 1)" = 255
check "short-timeout: the cause line names the kernel's time-out" \
  has "$(errors short-timeout)" "Device command 28h: the kernel timed the request out after 4 s"
check "short-timeout: the drive answers the next command" test "$(status_after short-timeout tu 1)" = 0
check "short-esc: ESC ends the overlong READ(10) with 255" test "$(status_after short-esc short 1)" = 255
check "short-esc: a cause line on standard error" \
  has "$(errors short-esc)" "Device command 28h: the request was abandoned on a user break"
check "short-esc: the request given up is followed by a reset line" reset_line "$(errors short-esc)"
check "short-esc: the next command answers or says why not" answered_or_told short-esc 1 255
check "short-esc: once the drive has let the request go, a command works" test "$(status_after short-esc tu 2)" = 0
check "short-esc: the program ended normally" has "$(rig_section short-esc)" "rc=0"

if [ $failures -ne 0 ]; then
  echo "--- the guest's output"
  cat "$out"
  exit 1
fi
echo "all real-drive checks passed"
