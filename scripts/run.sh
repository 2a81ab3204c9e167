#!/usr/bin/env bash
# Installs, builds and starts tolvo on its virtual drive (arguments pass on to tolvo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh tolvo >&2  # only the program; the build's progress goes to standard error: standard output is the program's
export TOLVO_DEVICES="${TOLVO_DEVICES:-virtual}"
exec build/gui/tolvo "$@"
