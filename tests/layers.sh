#!/usr/bin/env bash
# Every include points down the floors: a folder, with its sub-folders, includes only
# itself and the folders below it, in either spelling ("floor/x.h" or <floor/x.h>); the
# front ends include the floors and themselves, never each other. Prints each include
# that points up and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

floors=(platform input gaps nexus writers core)
fronts=(cli ui)
declare -A level
for i in "${!floors[@]}"; do level[${floors[$i]}]=$i; done
top=${#floors[@]}
for front in "${fronts[@]}"; do level[$front]=$top; done

bad=0
for folder in "${floors[@]}" "${fronts[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -nE 's/.*#[[:space:]]*include[[:space:]]*[<"]([a-z_]+)\/.*/\1/p' <<<"${line#*:}")
    # Only the project's folders count: <sys/stat.h> and <ncl/...> are no floors.
    [ -n "$target" ] && [ -n "${level[$target]+x}" ] || continue
    if [ "${level[$target]}" -gt "${level[$folder]}" ] ||
       { [ "${level[$target]}" -eq "$top" ] && [ "$target" != "$folder" ]; }; then
      echo "$file includes $target/, which is not below $folder/"
      bad=1
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' --include='*.h' --include='*.cpp' "$folder" || true)
done
# The system's own calls live on the ground floor, so that a port is one folder.
if grep -rnE '#include <(unistd|fcntl|malloc|signal|csignal|pthread|dirent|sys/[a-z_]+)\.h?>' \
     --include='*.h' --include='*.cpp' "${floors[@]:1}" "${fronts[@]}" 2>/dev/null; then
  echo "system headers are included outside platform/"
  bad=1
fi
# FLTK belongs to the desktop program alone.
if grep -rln 'FL/' --include='*.h' --include='*.cpp' "${floors[@]}" cli bench 2>/dev/null; then
  echo "FLTK is included outside ui/"
  bad=1
fi
exit "$bad"
