#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Host test of Tavo Kesto in Ardour 7 (Debian's ardour7-lua, headless, dummy audio
# backend) plus the LV2 bundle check.
#
#   tests/host/run-host-tests.sh BUILD_DIR [host_test.py options, e.g. --keep, --only lv2]
#
# Uses BUILD_DIR's VST3 and LV2 bundles and its tavo-render. Prints a table of the
# measured differences between the Ardour exports and tavo-render and of the latencies
# Ardour reports; exits non-zero on any failure. Takes about four minutes.
set -euo pipefail

if [[ $# -lt 1 || ! -d "$1" ]]; then
  echo "usage: $0 BUILD_DIR [--keep] [--work DIR] [--only NAME]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The artefacts folder carries the build type (Release, Debug, ...); take the newest bundle.
find_bundle() {
  find "$build" -type d -name "$1" -path "*TavoKesto_artefacts*" -printf '%T@ %p\n' 2>/dev/null \
    | sort -rn | head -n 1 | cut -d' ' -f2-
}
vst3=$(find_bundle "Tavo Kesto.vst3")
lv2=$(find_bundle "Tavo Kesto.lv2")
render="$build/tools/render/tavo-render"

missing=0
[[ -n "$vst3" && -f "$vst3/Contents/x86_64-linux/Tavo Kesto.so" ]] || { echo "no built VST3 bundle under $build" >&2; missing=1; }
[[ -n "$lv2" && -f "$lv2/manifest.ttl" ]] || { echo "no built LV2 bundle under $build" >&2; missing=1; }
[[ -x "$render" ]] || { echo "no tavo-render at $render" >&2; missing=1; }
for tool in ardour7-lua ardour7-new_session ardour7-export lv2info sordi python3 nice; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; missing=1; }
done
[[ -x /usr/lib/ardour7/ardour-vst3-scanner ]] || { echo "ardour-vst3-scanner is missing (package ardour)" >&2; missing=1; }
((missing == 0)) || exit 2

echo "VST3:        $vst3"
echo "LV2:         $lv2"
echo "tavo-render: $render"
exec python3 "$here/host_test.py" --vst3 "$vst3" --lv2 "$lv2" --render "$render" "$@"
