#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the product says its licence in its first lines, so a file copied out of
# the tree still carries it. Lists the files that do not and fails if there is any.
#   spdx_headers_test.sh SOURCE_DIR
set -euo pipefail
cd "${1:-.}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard)
else
  files=$(find . -type f -not -path './build*' | sed 's|^\./||')
fi
missing=0
while IFS= read -r f; do
  [[ -f "$f" ]] || continue
  case "$f" in
    *.cpp|*.h|*.c|*.mm|*.py|*.sh|*.lua|*.pov|*.inc|*.cmake|*.in|*/CMakeLists.txt|CMakeLists.txt|.ci/run) ;;
    *) continue ;;
  esac
  if ! head -n 4 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no SPDX-License-Identifier line at the head of $f"
    missing=$((missing + 1))
  fi
done <<< "$files"
if ((missing > 0)); then
  echo "$missing file(s) without the licence line" >&2
  exit 1
fi
echo "every source file carries the licence line"
