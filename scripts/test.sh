#!/usr/bin/env bash
# Installs, builds and runs every test twice: in the build as shipped (build/, the one run.sh starts) and under
# AddressSanitizer and UBSan (build-asan/). Some code runs only in the first (the arenas of list and hash items,
# the value-block cache), and the sanitizers see faults only in the second.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window tests run the program in a private X server (Xvfb) with a window manager, driven by xdotool; the
# printing test reads the PDF it prints with poppler-utils.
TOLVO_EXTRA_PACKAGES="xvfb xauth openbox xdotool x11-utils xclip imagemagick poppler-utils" scripts/setup.sh --sanitize
scripts/setup.sh
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Each suite's longest stretches are the window tests and the guest runs of the real-drive rig, which wait on the
# program more than they use a core, so the two suites run side by side; each writes its report to a file of its
# build tree, printed once both are done.
builds=(build-asan build)
for build in "${builds[@]}"; do
  (
    start=$SECONDS
    status=0
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 >"$build/suite.log" 2>&1 || status=$?
    echo "$status $((SECONDS - start))" >"$build/suite.status"
  ) &
done
wait
status=0
for build in "${builds[@]}"; do
  read -r code seconds <"$build/suite.status"
  echo "==== The suite of $build/ ($seconds s)"
  cat "$build/suite.log"
  [ "$code" -eq 0 ] || status=$code
done
for build in "${builds[@]}"; do
  read -r code seconds <"$build/suite.status"
  echo "The suite of $build/: $([ "$code" -eq 0 ] && echo passed || echo FAILED) in $seconds s"
done
shot=build-asan/tests/window/console_window.png
[ -f "$shot" ] && echo "Screenshot of the console window: $shot"
exit $status
