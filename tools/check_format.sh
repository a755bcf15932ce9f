#!/usr/bin/env bash
# Fails, naming the files, when a C or C++ source differs from .clang-format or
# has a line past the 100-column limit (which clang-format off regions escape).
# Usage: tools/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h' 'bench/*.c')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
differ=()
for file in "${sources[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done
mapfile -t long < <(awk 'length > 100 { print FILENAME ":" FNR ": over 100 columns" }' "${sources[@]}")
if ((${#differ[@]} + ${#long[@]})); then
  if ((${#differ[@]})); then
    echo "format: these files differ from .clang-format (tools/check_format.sh --fix):"
    printf '  %s\n' "${differ[@]}"
  fi
  if ((${#long[@]})); then printf 'format: %s\n' "${long[@]}"; fi
  exit 1
fi
echo "format: ${#sources[@]} files as .clang-format wants them"
