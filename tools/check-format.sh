#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format lays it out; says how to mend it.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed"; exit 1; }
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then unformatted+=("$f"); fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'check-format: not formatted:\n'
  printf '  %s\n' "${unformatted[@]}"
  printf 'run: tools/format.sh\n'
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
