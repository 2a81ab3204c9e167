#!/usr/bin/env bash
# Installs, builds (with AddressSanitizer and UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window tests run the program in a private X server (Xvfb) with a window manager, driven by xdotool; the
# printing test reads the PDF it prints with poppler-utils.
TOLVO_EXTRA_PACKAGES="xvfb xauth openbox xdotool x11-utils xclip imagemagick poppler-utils" scripts/setup.sh --sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 300 || status=$?
shot=build-asan/tests/window/console_window.png
[ -f "$shot" ] && echo "Screenshot of the console window: $shot"
exit $status
