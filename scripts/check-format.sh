#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says.
set -euo pipefail
clang_format=${1:-clang-format}
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' 2>/dev/null ||
  find src tests bench demo -name '*.cpp' -o -name '*.hpp')
[ ${#files[@]} -gt 0 ] || exit 0
"$clang_format" --dry-run -Werror "${files[@]}"
