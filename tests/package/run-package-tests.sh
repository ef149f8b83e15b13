#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the installed thing, not of the build tree:
#   1. the Debian package and the tarball build from BUILD_DIR (cpack), with the expected name,
#      fields and files; lintian reports no error and no warning; the desktop entry and the
#      AppStream file validate;
#   2. the package installs with dpkg; lv2info finds the plug-in with no user path set; the
#      installed tavo-render renders the demo bit for bit like the build tree's; man renders
#      both pages;
#   3. the installed Standalone, under a JACK server of its own (dummy back end, no sound
#      card) and a virtual display, selected through its saved settings file: its ports
#      appear, a known signal comes out as tavo-render makes it, SIGTERM quits it cleanly with
#      no JACK client left and its settings saved; damaged settings files start it with the
#      defaults and a readable message;
#   4. dpkg -r and dpkg -P leave no file of the package behind.
# Needs root (dpkg). The machine is left as it was found: whatever happens, the package is
# purged and the servers started here are stopped. When tavo-kesto is already installed,
# parts 2 to 4 are skipped rather than touching that installation.
#
#   tests/package/run-package-tests.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -d "$1" ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
py=/usr/bin/python3
work=$(mktemp -d /tmp/tavo-package-test.XXXXXX)
failures=0
installed_here=0
pids=()
started=$SECONDS

say() { echo "package: $*"; }
fail() { echo "package: FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails
  local what=$1; shift
  if "$@"; then say "ok: $what"; else fail "$what"; fi
}

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo -n"; fi

cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if ((installed_here)) && dpkg-query -W -f='${Status}' tavo-kesto 2>/dev/null | grep -q installed; then
    $SUDO dpkg -P tavo-kesto >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

#---------------------------------------------------------------------------------------------
say "building the package"
cmake --build "$build" --target TavoKesto_VST3 TavoKesto_LV2 TavoKesto_Standalone tavo-render -j"${JOBS:-2}" >/dev/null
rm -f "$build"/tavo-kesto_*.deb "$build"/tavo-kesto-*.tar.*
(cd "$build" && cpack >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/tavo-kesto_${version}-1_amd64.deb"
tarball=$(ls "$build"/tavo-kesto-"$version"-*.tar.* 2>/dev/null | head -n 1)
check "package file name tavo-kesto_${version}-1_amd64.deb" test -f "$deb"
check "tarball $(basename "${tarball:-none}")" test -n "$tarball"
[[ -f "$deb" && -n "$tarball" ]] || exit 1

field() { dpkg-deb -f "$deb" "$1"; }
check "Section: sound" test "$(field Section)" = sound
check "Depends computed by dpkg-shlibdeps ($(field Depends))" \
  bash -c '[[ "$1" == *libc6* && "$1" == *libstdc++6* && "$1" == *libasound2* ]]' _ "$(field Depends)"
check "JACK recommended, not required" \
  bash -c '[[ "$1" == *libjack* && "$2" != *jack* ]]' _ "$(field Recommends)" "$(field Depends)"

dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sed 's|^\./||; s|/$||' | sort >"$work/deb-files"
expected=(
  "usr/bin/tavo-kesto" "usr/bin/tavo-render"
  "usr/lib/lv2/Tavo Kesto.lv2/manifest.ttl" "usr/lib/vst3/Tavo Kesto.vst3/Contents/x86_64-linux/Tavo Kesto.so"
  "usr/share/vst3/presets/Tavo Audio/Tavo Kesto/Vazavor Ezered Azur.vstpreset"
  "usr/share/applications/audio.tavo.kesto.desktop" "usr/share/metainfo/audio.tavo.kesto.metainfo.xml"
  "usr/share/icons/hicolor/48x48/apps/audio.tavo.kesto.png" "usr/share/icons/hicolor/128x128/apps/audio.tavo.kesto.png"
  "usr/share/icons/hicolor/256x256/apps/audio.tavo.kesto.png"
  "usr/share/man/man1/tavo-render.1.gz" "usr/share/man/man1/tavo-kesto.1.gz"
  "usr/share/doc/tavo-kesto/copyright" "usr/share/doc/tavo-kesto/changelog.Debian.gz" "usr/share/doc/tavo-kesto/LICENSE")
missing_files=()
for f in "${expected[@]}"; do grep -qxF "$f" "$work/deb-files" || missing_files+=("$f"); done
check "package holds the ${#expected[@]} expected files${missing_files:+ (missing: ${missing_files[*]})}" test ${#missing_files[@]} -eq 0

# The tarball is the same tree under one top folder, prefix-relative (bin/, lib/, share/).
tar -tf "$tarball" | sed 's|^[^/]*/||; s|/$||' | grep -v '^$' | sed 's|^|usr/|' | sort >"$work/tar-files"
grep -v '^usr$' "$work/deb-files" | grep -v '^$' >"$work/deb-tree" || true
check "tarball holds the same files as the package" diff -u "$work/deb-tree" "$work/tar-files"

say "lintian (a minute or so)"
lintian_started=$SECONDS
if lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  say "ok: lintian, no error and no warning ($((SECONDS - lintian_started)) s)"
else
  cat "$work/lintian.log" >&2
  fail "lintian"
fi

mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
check "desktop-file-validate" desktop-file-validate "$work/unpacked/usr/share/applications/audio.tavo.kesto.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net --pedantic \
  "$work/unpacked/usr/share/metainfo/audio.tavo.kesto.metainfo.xml"

#---------------------------------------------------------------------------------------------
if [[ -n "$SUDO" ]] && ! sudo -n true 2>/dev/null; then
  say "SKIPPED: installing needs root (or sudo without a password); run as root for the install tests"
  say "done in $((SECONDS - started)) s, $failures failure(s)"
  exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' tavo-kesto 2>/dev/null | grep -q "install ok installed"; then
  say "SKIPPED: tavo-kesto is already installed here; the install tests would change that installation"
  say "done in $((SECONDS - started)) s, $failures failure(s)"
  exit $((failures > 0))
fi

say "installing with dpkg -i"
installed_here=1
$SUDO dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1 || { cat "$work/dpkg-i.log" >&2; fail "dpkg -i"; exit 1; }
dpkg-query -L tavo-kesto | sort >"$work/installed-paths"

# lilv's default path includes ~/.lv2, where scripts/build.sh puts the build's bundle: an
# empty home makes sure the one found is the installed one.
mkdir -p "$work/home"
if env -u LV2_PATH HOME="$work/home" lv2info https://tavo.audio/plugins/kesto >"$work/lv2info.log" 2>&1 \
   && grep -q "file:///usr/lib/lv2/Tavo%20Kesto.lv2/" "$work/lv2info.log"; then
  say "ok: lv2info finds https://tavo.audio/plugins/kesto in /usr/lib/lv2 with no LV2_PATH"
else
  cat "$work/lv2info.log" >&2
  fail "lv2info of the installed bundle"
fi

# The VST3's factory preset, where VST3 hosts look for the presets of all users.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
preset="usr/share/vst3/presets/Tavo Audio/Tavo Kesto/Vazavor Ezered Azur.vstpreset"
check "VST3 factory preset installed as the build wrote it: /$preset" \
  cmp "/$preset" "$build/source/TavoKesto_artefacts/${build_type:-Release}/VST3 Presets/${preset#usr/share/vst3/presets/}"

"$build/tools/render/tavo-render" --make-demo "$work/demo-dry.wav" --quiet
"$build/tools/render/tavo-render" "$work/demo-dry.wav" "$work/demo-build.wav" --quiet
/usr/bin/tavo-render "$work/demo-dry.wav" "$work/demo-installed.wav" --quiet
check "installed tavo-render renders the demo bit for bit like the build tree's" cmp "$work/demo-build.wav" "$work/demo-installed.wav"

for page in tavo-render tavo-kesto; do
  # man's own formatter warnings go to stderr: a clean page has none.
  if MANWIDTH=80 man "$page" >"$work/man-$page.txt" 2>"$work/man-$page.err" \
     && [[ ! -s "$work/man-$page.err" ]] && grep -q "^NAME" "$work/man-$page.txt"; then
    say "ok: man $page renders ($(wc -l <"$work/man-$page.txt") lines)"
  else
    cat "$work/man-$page.err" >&2
    fail "man $page"
  fi
done

#---------------------------------------------------------------------------------------------
# The Standalone under JACK. A server of our own, on the dummy back end; a virtual display.
server="tavo-package-$$"
export JACK_DEFAULT_SERVER=$server
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && jack_lsp >/dev/null 2>&1 && break
  sleep 0.2
done
export DISPLAY=":$(head -n 1 "$work/display")"
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "jackd did not start"; exit 1; }

config="$work/config"
settings="$config/Tavo Kesto.settings"
app_pid=""

start_app() { # start_app LOG: the installed app with XDG_CONFIG_HOME pointing at $config
  XDG_CONFIG_HOME="$config" /usr/bin/tavo-kesto >"$1" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}
wait_for_ports() { # wait_for_ports: until the app's four ports exist (60 s)
  for _ in $(seq 1 300); do
    [[ $(jack_lsp 2>/dev/null | grep -c "^Tavo Kesto:") -ge 4 ]] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
stop_app() { # stop_app: SIGTERM, then the exit status (124 when it does not quit in 30 s)
  kill -TERM "$app_pid" 2>/dev/null || true
  for _ in $(seq 1 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid"; wait "$app_pid" 2>/dev/null; return 124; fi
  local status=0
  wait "$app_pid" || status=$?
  return $status
}

mkdir -p "$config"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="1024"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

say "Standalone under JACK ($server, dummy back end, 48 kHz, 1024 frames), display $DISPLAY"
start_app "$work/app-jack.log"
if wait_for_ports; then
  ports=$(jack_lsp 2>/dev/null | grep "^Tavo Kesto:" | sort | tr '\n' ' ')
  check "JACK ports of the app: $ports" test "$ports" = "Tavo Kesto:in_1 Tavo Kesto:in_2 Tavo Kesto:out_1 Tavo Kesto:out_2 "
  attempt=1
  # An xrun (a late cycle on a busy machine) spoils a recording; only then is it made again.
  until "$py" "$here/jack_roundtrip.py" "Tavo Kesto" /usr/bin/tavo-render "$work" >"$work/roundtrip.log" 2>&1; do
    cat "$work/roundtrip.log" >&2
    if grep -q "xrun" "$work/roundtrip.log" && ((attempt < 3)); then
      attempt=$((attempt + 1)); say "recording again after xruns (attempt $attempt)"; continue
    fi
    fail "signal through the app differs from tavo-render"
    break
  done
  grep "^jack_roundtrip:" "$work/roundtrip.log" | grep -v FAIL | sed 's/^/package: /' || true
  check "SIGTERM quits the app with status 0" stop_app
  check "no JACK client of the app left" bash -c '! jack_lsp 2>/dev/null | grep -q "^Tavo Kesto:"'
  check "settings saved on quit: JACK device, window size, effect state" \
    bash -c 'grep -q "deviceType=\"JACK\"" "$1" && grep -q "editorWidth" "$1" && grep -q "filterState" "$1"' _ "$settings"
  check "no message about the settings" bash -c '! grep -q "tavo-kesto:" "$1"' _ "$work/app-jack.log"
  # The file the app wrote brings it back on JACK, with nothing to complain about; a window
  # moved and resized in between (here: in the file) comes back where and as large as it was,
  # the height following the rack's proportions (1400 x 244 / 1536 = 222).
  sed -i -e 's|name="editorWidth" val="[0-9]*"|name="editorWidth" val="1400"|' \
         -e 's|name="windowX" val="[0-9-]*"|name="windowX" val="40"|' \
         -e 's|name="windowY" val="[0-9-]*"|name="windowY" val="30"|' "$settings"
  start_app "$work/app-jack-again.log"
  if wait_for_ports && stop_app && ! grep -q "tavo-kesto:" "$work/app-jack-again.log"; then
    say "ok: restarted with the settings it saved: on JACK again, no message, quit cleanly"
  else
    cat "$work/app-jack-again.log" >&2
    fail "restart with the saved settings"
    stop_app || true
  fi
  check "window size and position kept across runs" bash -c 'grep -q "name=\"editorWidth\" val=\"1400\"" "$1" \
    && grep -q "name=\"editorHeight\" val=\"222\"" "$1" && grep -q "name=\"windowX\" val=\"40\"" "$1" \
    && grep -q "name=\"windowY\" val=\"30\"" "$1"' _ "$settings"
else
  cat "$work/app-jack.log" >&2
  fail "the app's JACK ports did not appear"
  stop_app || true
fi

# Bad settings: each starts the app with the defaults and a readable message, never a crash.
bad_settings_case() { # NAME EXPECTED_MESSAGE_PATTERN, settings file already written
  local name=$1 pattern=$2 log="$work/app-bad-$1.log" status=0
  start_app "$log"
  # Until it has said something (it does so once its window is up; 60 s for a busy machine),
  # then a second more to show it keeps running.
  for _ in $(seq 1 300); do
    grep -q "tavo-kesto:" "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep 1
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid" || status=$?
    cat "$log" >&2
    fail "$name: the app did not keep running (exit status $status)"
    return
  fi
  stop_app || status=$?
  if [[ $status -eq 0 ]] && grep -qE "$pattern" "$log"; then
    say "ok: $name: started, said \"$(grep -m1 'tavo-kesto:' "$log" | cut -c1-150)...\", quit cleanly"
  else
    cat "$log" >&2
    fail "$name: exit status $status, or no message matching /$pattern/"
  fi
}
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="audioSetup">\n    <DEVICESE' >"$settings"
bad_settings_case "truncated settings file" "could not be read; starting with the default settings"
check "the damaged file was kept aside" test -f "$settings.damaged"
rm -f "$settings.damaged"
head -c 3000 /dev/urandom >"$settings"
bad_settings_case "binary garbage as settings file" "could not be read; starting with the default settings"
rm -f "$settings.damaged"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="audioSetup" val="not a device set-up"/><VALUE name="windowX" val="banana"/></PROPERTIES>
EOF
bad_settings_case "unreadable audio set-up" "saved audio settings could not be read"
for type in JACK ALSA; do
  cat >"$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="$type" audioOutputDeviceName="no-such-device-$$" audioInputDeviceName="no-such-device-$$"/></VALUE></PROPERTIES>
EOF
  bad_settings_case "$type device that does not exist" "no-such-device-$$.*saved in the settings"
done
check "no JACK client of the app left after the bad-settings runs" bash -c '! jack_lsp 2>/dev/null | grep -q "^Tavo Kesto:"'

#---------------------------------------------------------------------------------------------
say "removing with dpkg -r, then dpkg -P"
$SUDO dpkg -r tavo-kesto >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log" >&2; fail "dpkg -r"; }
$SUDO dpkg -P tavo-kesto >"$work/dpkg-p.log" 2>&1 || { cat "$work/dpkg-p.log" >&2; fail "dpkg -P"; }
left=()
while IFS= read -r path; do
  # Shared folders (/usr, /usr/bin, /usr/share/icons/...) stay; anything of ours must go.
  [[ -f "$path" || -L "$path" ]] && left+=("$path")
  [[ -d "$path" && ( "$path" == *"Tavo Kesto"* || "$path" == *"Tavo Audio"* || "$path" == */tavo-kesto ) ]] \
    && left+=("$path")
done <"$work/installed-paths"
check "nothing of the package left after dpkg -P${left:+ (left: ${left[*]})}" test ${#left[@]} -eq 0
check "dpkg no longer knows the package" bash -c '! dpkg-query -W -f="\${Status}" tavo-kesto 2>/dev/null | grep -q installed'
installed_here=0

say "done in $((SECONDS - started)) s, $failures failure(s)"
exit $((failures > 0))
