#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Host tests of Tavo Kesto: Ardour 7 headless (Debian's ardour7-lua, dummy audio backend) with
# VST3 and LV2, the plug-in's window in Ardour's GUI on a virtual display (ardour_gui.py), then
# the other LV2 hosts (lv2_hosts.py: sord_validate and lv2info, lv2file, ecasound, jalv on
# JACK's dummy back end, Audacity through mod-script-pipe).
#
#   tests/host/run-host-tests.sh BUILD_DIR [options of both: --keep, --work DIR, --only NAME]
#
# Uses BUILD_DIR's VST3 and LV2 bundles, its tavo-render and tavo-editor-snapshot. Prints tables
# of the measured differences between the hosts' output and tavo-render and of the latencies
# they report; exits non-zero on any failure. A host whose program is missing is skipped with a message.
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
# The VST3's factory preset, which building the VST3 writes beside it.
vst3_preset="${vst3%/VST3/*}/VST3 Presets/Tavo Audio/Tavo Kesto/Vazavor Ezered Azur.vstpreset"
render="$build/tools/render/tavo-render"
snapshot="$build/tools/editor-snapshot/tavo-editor-snapshot"

missing=0
[[ -n "$vst3" && -f "$vst3/Contents/x86_64-linux/Tavo Kesto.so" ]] || { echo "no built VST3 bundle under $build" >&2; missing=1; }
[[ -n "$vst3" && -f "$vst3_preset" ]] || { echo "no VST3 factory preset beside the VST3 bundle" >&2; missing=1; }
[[ -n "$lv2" && -f "$lv2/manifest.ttl" ]] || { echo "no built LV2 bundle under $build" >&2; missing=1; }
[[ -x "$render" ]] || { echo "no tavo-render at $render" >&2; missing=1; }
for tool in lv2info sordi python3 nice; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; missing=1; }
done
((missing == 0)) || exit 2
ardour=1
for tool in ardour7-lua ardour7-new_session ardour7-export /usr/lib/ardour7/ardour-vst3-scanner; do
  command -v "$tool" >/dev/null || { echo "SKIP Ardour 7: $tool is missing (package ardour; scripts/install-deps.sh)"; ardour=0; }
done

echo "VST3:        $vst3"
echo "VST3 preset: $vst3_preset"
echo "LV2:         $lv2"
echo "tavo-render: $render"
status=0
started=$SECONDS
# The two run side by side: Ardour's steps mostly wait for its dummy engine, which keeps real
# time, and so do JACK and Audacity. The other hosts' report follows Ardour's.
lv2_log=$(mktemp "${TMPDIR:-/tmp}/tavo-lv2-hosts.XXXXXX")
trap 'rm -f "$lv2_log"' EXIT
( rc=0
  python3 "$here/lv2_hosts.py" --lv2 "$lv2" --render "$render" "$@" > "$lv2_log" 2>&1 || rc=$?
  echo "Other LV2 hosts: $((SECONDS - started)) s" >> "$lv2_log"
  exit $rc ) &
lv2_pid=$!
if ((ardour)); then
  python3 "$here/host_test.py" --vst3 "$vst3" --vst3-preset "$vst3_preset" --lv2 "$lv2" --render "$render" "$@" || status=1
  echo "Ardour 7 host tests: $((SECONDS - started)) s"
  # The plug-in's window in Ardour's own GUI, on a virtual display of its own. Debian's Python
  # (numpy, PIL) compares the screenshots, which stay in the build folder when a check fails.
  # TAVO_ARDOUR_GUI=0 leaves it out.
  gui_started=$SECONDS
  if [[ "${TAVO_ARDOUR_GUI:-1}" == "0" ]]; then
    echo "SKIP Ardour's window (TAVO_ARDOUR_GUI=0)"
  elif [[ -x "$snapshot" ]]; then
    rm -rf "$build/ardour-gui-screenshots"
    /usr/bin/python3 "$here/ardour_gui.py" --vst3 "$vst3" --lv2 "$lv2" --snapshot "$snapshot" \
      --shots "$build/ardour-gui-screenshots" "$@" || status=1
  else
    echo "SKIP Ardour's window: no tavo-editor-snapshot at $snapshot" >&2
    status=1
  fi
  echo "Ardour 7 window tests: $((SECONDS - gui_started)) s"
fi
wait "$lv2_pid" || status=1
echo
cat "$lv2_log"
echo "All host tests: $((SECONDS - started)) s"
exit $status
