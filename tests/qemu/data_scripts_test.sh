#!/usr/bin/env bash
# The shipped read-verify script on a real drive in a QEMU guest (see rig.sh): run without arguments through the
# pass-through and the ASPI back-end, it reads every block of the disc, reports its progress and ends with no
# error and exit code 0.
#   data_scripts_test.sh TOLVO_EXE PTYRUN_EXE     exit 0 passed, 1 failed, 77 skipped (the guest cannot run here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/rig.sh"
rig_begin data_scripts_test.sh "$@"
blocks=$(( $(stat -c %s "$work/disc.iso") / 2048 ))

cat > "$work/job.sh" <<'JOB'
for backend in spti aspi; do
  option=
  [ $backend = aspi ] && option=-a
  echo "== $backend"
  timeout 300 tolvo $option -f /work/readverify.zs
  echo "rc=$?"
done
JOB
rig_job "$work/job.sh" "$here/../../data/scripts/readverify.zs"

failures=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
has() { grep -qF -- "$2" <<<"$1"; }
for backend in spti aspi; do
  text=$(rig_section $backend)
  check "$backend: the whole disc is the range" has "$text" "Read-verify of $blocks blocks from LBA 0"
  check "$backend: the progress reaches the last block" has "$text" "100% up to LBA $((blocks - 1)), 0 errors"
  check "$backend: every block was read" has "$text" "Read-verify done: $blocks blocks, 0 errors"
  check "$backend: the script ended normally" has "$text" "rc=0"
done

if [ $failures -ne 0 ]; then
  echo "--- the guest's output"
  cat "$out"
  exit 1
fi
echo "all data script checks passed"
