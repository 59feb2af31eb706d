#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project (launcher/, analyze/, tests/) differs from what
# clang-format makes of it with the repository's .clang-format. Mend with: clang-format -i FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "no clang-format (scripts/install-deps.sh installs it)" >&2; exit 1; }
mapfile -t files < <(find launcher analyze tests \( -name '*.cpp' -o -name '*.h' \) -not -path 'tests/fixtures/*' | sort)
[ "${#files[@]}" -gt 0 ] || { echo "no C++ files found under $root" >&2; exit 1; }
report=$(clang-format --style=file --dry-run --Werror "${files[@]}" 2>&1) && exit 0
drifting=$(sed -n 's/^\([^: ]*\.\(cpp\|h\)\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
[ -n "$drifting" ] || { echo "$report" >&2; exit 1; }
echo "not formatted as .clang-format says (clang-format -i FILE):" >&2
echo "$drifting" >&2
exit 1
