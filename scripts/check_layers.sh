#!/usr/bin/env bash
# Fails when a library folder includes a header from a folder that is not below it: the order is the list
# TOLVO_LIBRARY_DIRS of the top-level CMakeLists.txt, lowest first, and each folder may include only itself and
# the folders listed before it. Only gui/wx/ may use the window library: no other file of a library folder
# includes a <wx/...> header or a header of gui/wx/, so the window-free logic, the executable's own files and the
# libraries below stay free of it.
set -euo pipefail
cd "$(dirname "$0")/.."

read -r -a layers < <(sed -n 's/^set(TOLVO_LIBRARY_DIRS \(.*\))$/\1/p' CMakeLists.txt)
if ((${#layers[@]} == 0)); then
  echo "check_layers: no TOLVO_LIBRARY_DIRS list in CMakeLists.txt" >&2
  exit 2
fi

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for dir in "${layers[@]}"; do
  while IFS=: read -r file line target; do
    [ -d "$target" ] || continue  # a system or local header, not one of ours
    if [ -z "${rank[$target]+set}" ] || ((rank[$target] > rank[$dir])); then
      echo "$file:$line: $dir/ includes $target/, which is not below it" >&2
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+/' --include='*.h' --include='*.cpp' "$dir" |
           sed -E 's/^([^:]+):([0-9]+):.*"([^"/]+)\/$/\1:\2:\3/')
done

while IFS=: read -r file line _; do
  echo "$file:$line: only gui/wx/ may include the window library or its headers" >&2
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+(<wx/|"gui/wx/)' --include='*.h' --include='*.cpp' \
           "${layers[@]}" | grep -v '^gui/wx/')
exit $status
