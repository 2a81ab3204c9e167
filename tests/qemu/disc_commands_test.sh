#!/usr/bin/env bash
# The optical disc built-ins on a real ATAPI drive in a QEMU guest (see rig.sh): rdtoc, rdi, rti(1), msns(0x2A)
# and getconfig answer without interface errors, and the TOC's first track and lead-out agree with the ISO image.
#   disc_commands_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin disc_commands_test.sh "$@"

# The console shows each answer's bytes (autoshow is 2 there), which a script run would not.
cat > "$work/job.sh" <<'JOB'
printf '%s\n' 'rdtoc();' 'rdi();' 'rti(1);' 'msns(0x2A);' 'getconfig();' q | timeout 60 tolvo -cq
JOB
out=$(rig_run "$work" "$work/job.sh")
rc=$?
echo "$out"
if [ $rc -ne 0 ]; then
  echo "FAIL: the guest job ended with $rc"
  exit 1
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The bytes a call's answer showed, one hexadecimal pair a word, then "result N".
answer() {
  printf '%s\n' "$out" | awk -v call=" ? $1" '
    index($0, call) == 1 { on = 1; next }
    on && /^[0-9a-f]+:  / { for (i = 2; i <= 17 && $i ~ /^[0-9a-f][0-9a-f]$/; i++) printf "%s ", $i; next }
    on && /^-?[0-9]+$/ { print ""; print "result " $0; exit }'
}

case "$out" in *"Program Interface error"*) fail "an interface error" ;; esac
# A drive may lack a command (QEMU's has no READ TRACK INFORMATION): its refusal is an answer, not our fault.
for call in 'rdtoc();' 'rdi();' 'rti(1);' 'msns(0x2A);' 'getconfig();'; do
  result=$(answer "$call" | sed -n 's/^result //p')
  case "$call:$result" in
    *:0 | 'rti(1);:2') ;;
    *) fail "$call gave '$result'" ;;
  esac
done

blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))
toc=($(answer 'rdtoc();' | head -n 1))
if [ ${#toc[@]} -lt 20 ]; then
  fail "rdtoc showed ${#toc[@]} bytes"
else
  first=$((16#${toc[8]}${toc[9]}${toc[10]}${toc[11]}))
  leadout=$((16#${toc[16]}${toc[17]}${toc[18]}${toc[19]}))
  [ "${toc[6]}" = 01 ] && [ $first -eq 0 ] || fail "track ${toc[6]} starts at $first, not track 01 at 0"
  [ "${toc[14]}" = aa ] && [ $leadout -eq $blocks ] || fail "lead-out ${toc[14]} at $leadout, not aa at $blocks"
fi
page=($(answer 'msns(0x2A);' | head -n 1))
[ "${page[8]:-}" = 2a ] || [ "${page[8]:-}" = aa ] || fail "msns(0x2A) answered page '${page[8]:-}'"

if [ $failures -eq 0 ]; then
  echo "PASS: the disc commands on the guest's drive"
  exit 0
fi
exit 1
