#!/usr/bin/env bash
# Fails when an include runs upward or sideways: when a source file of a
# folder includes a header of a folder on a higher floor, or of another
# folder on its own floor. Headers are named by their folder's last name
# ("doubles/..." for tests/doubles); includes of other folders (the system's,
# a test's own) are no concern here.
#
# Usage: include_floors.sh SOURCE_DIR FLOOR...
#   each FLOOR one argument, lowest first, its folders separated by spaces,
#   as the top CMakeLists lists them.
set -euo pipefail

source_dir=$1
shift
declare -A floor_of floor_text
folders=()
level=0
for floor in "$@"; do
  for folder in $floor; do
    name=${folder##*/}
    floor_of[$name]=$level
    floor_text[$name]=$floor
    folders+=("$folder")
  done
  level=$((level + 1))
done

faults=0
for folder in "${folders[@]}"; do
  own=${folder##*/}
  while IFS=: read -r file line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^/">]+)\/.*/\1/' <<< "$text")
    [[ $included == "$own" || -z ${floor_of[$included]+set} ]] && continue
    if ((floor_of[$included] > floor_of[$own])); then
      echo "${file#"$source_dir"/}:$line: $own/ on the floor \"${floor_text[$own]}\" includes $included/, a floor above it: ${text}"
      faults=$((faults + 1))
    elif ((floor_of[$included] == floor_of[$own])); then
      echo "${file#"$source_dir"/}:$line: $own/ includes $included/, beside it on the floor \"${floor_text[$own]}\": ${text}"
      faults=$((faults + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^/">]+/' "$source_dir/$folder" || true)
done

if ((faults)); then
  echo "$faults include(s) against the floors, lowest first: $(printf '"%s" ' "$@")"
  exit 1
fi
echo "every include of ${#folders[@]} folders runs down the floors"
