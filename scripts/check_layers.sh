#!/usr/bin/env bash
# Fails when a library folder includes a header from a folder that is not below it: the order is the list
# TOLVO_LIBRARY_DIRS of the top-level CMakeLists.txt, lowest first, and each folder may include only itself and
# the folders listed before it.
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
exit $status
