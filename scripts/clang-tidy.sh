#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy names the checks) on the C++ sources that the current change
# touches, and fails on any finding. The whole tree takes far longer than a test run should on
# two cores, so only what changed is read: the commits since the branch left main (on main
# itself, the last commit) and whatever is not committed yet. A header counts through the
# source file of the same name. LUMARO_TIDY_BASE names another commit to compare with, and
# LUMARO_TIDY_ALL=1 reads every source.
set -euo pipefail
build_dir=$(realpath "${1:-build}")
clang_tidy=${CLANG_TIDY:-clang-tidy}
cd "$(dirname "$0")/.."

if ! command -v "$clang_tidy" >/dev/null; then
  echo "clang-tidy: $clang_tidy is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "clang-tidy: no $build_dir/compile_commands.json; configure the build first" >&2
  exit 1
fi

# Every source the build compiles, relative to the tree.
mapfile -t compiled < <(/usr/bin/python3 -c '
import json, os, sys
root = os.getcwd()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    # Sources the build generates (the D-Bus code of the status item) are not ours to tidy.
    if not path.startswith("..") and not os.path.abspath(path).startswith(sys.argv[2] + os.sep):
        print(path)
' "$build_dir/compile_commands.json" "$build_dir" | sort -u)

if [ "${LUMARO_TIDY_ALL:-0}" = 1 ]; then
  files=("${compiled[@]}")
else
  changed=()
  if git rev-parse --git-dir >/dev/null 2>&1; then
    base=${LUMARO_TIDY_BASE:-}
    if [ -z "$base" ]; then
      base=$(git merge-base HEAD main 2>/dev/null || true)
      if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
        base=$(git rev-parse --verify -q HEAD~1 || true)
      fi
    fi
    if [ -n "$base" ]; then
      mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.hpp')
    fi
    mapfile -t -O "${#changed[@]}" changed < <(git ls-files --others --exclude-standard -- '*.cpp' '*.hpp')
  fi
  files=()
  for file in "${changed[@]}"; do
    for candidate in "$file" "${file%.hpp}.cpp"; do
      if printf '%s\n' "${compiled[@]}" | grep -qxF -- "$candidate"; then
        files+=("$candidate")
      fi
    done
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sed '/^$/d' | sort -u)
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no changed C++ sources"
  exit 0
fi
echo "clang-tidy: ${#files[@]} source(s)"
# Two at a time, as the rest of the test run; xargs fails when any run does.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P 2 "$clang_tidy" -p "$build_dir" --quiet
