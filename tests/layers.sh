#!/usr/bin/env bash
# Every include points down the floors: a folder includes only itself and the folders
# below it. Prints each include that points up and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

floors=(platform input gaps nexus writers core)
declare -A level
for i in "${!floors[@]}"; do level[${floors[$i]}]=$i; done

bad=0
for folder in "${floors[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"${line#*:}")
    [ -n "$target" ] || continue
    if [ -z "${level[$target]+x}" ] || [ "${level[$target]}" -gt "${level[$folder]}" ]; then
      echo "$file includes $target/, which is not below $folder/"
      bad=1
    fi
  done < <(grep -H '#include "' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
# The system's own calls live on the ground floor, so that a port is one folder.
if grep -rnE '#include <(unistd|fcntl|malloc|signal|csignal|pthread|dirent|sys/[a-z_]+)\.h?>' \
     --include='*.h' --include='*.cpp' "${floors[@]:1}" cli ui 2>/dev/null; then
  echo "system headers are included outside platform/"
  bad=1
fi
# FLTK belongs to the desktop program alone.
if grep -rln 'FL/' --include='*.h' --include='*.cpp' "${floors[@]}" cli bench 2>/dev/null; then
  echo "FLTK is included outside ui/"
  bad=1
fi
exit "$bad"
