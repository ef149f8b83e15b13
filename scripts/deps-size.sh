#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# What each group of scripts/install-deps.sh brings to a fresh Debian 12 machine: the number of
# packages apt would install and their download size, simulated (nothing is installed or
# downloaded) against a view of the system that holds only Debian's required packages and apt.
#   scripts/deps-size.sh
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The fresh machine: Debian's required packages and apt, installed on an empty system. Each
# figure is what a group adds to that, simulated against an empty dpkg status.
: > "$WORK/status"
mkdir -p "$WORK/archives/partial"
apt_view=(-o Dir::State::status="$WORK/status" -o Dir::Cache::archives="$WORK/archives/"
          -o APT::Install-Recommends=false -o Debug::NoLocking=1)
mapfile -t base < <(apt-cache dumpavail | awk -v RS= '/\nPriority: required/ && /\nArchitecture: (amd64|all)/' |
    sed -n 's/^Package: //p' | sort -u)
base+=(apt)

simulate() { # packages -> "count bytes"
    local count bytes
    count=$(apt-get -s "${apt_view[@]}" install "$@" 2>/dev/null | grep -c '^Inst ' || true)
    bytes=$(apt-get --print-uris -qq "${apt_view[@]}" install "$@" 2>/dev/null | awk '{s += $3} END {print s + 0}')
    echo "$count $bytes"
}
read -r base_count base_bytes < <(simulate "${base[@]}")
if ((base_count == 0)); then
    echo "deps-size: apt could not resolve Debian's required packages" >&2
    exit 1
fi

measure() {
    local name=$1
    shift
    local packages count bytes
    mapfile -t packages < <(./scripts/install-deps.sh --list "$@")
    read -r count bytes < <(simulate "${base[@]}" "${packages[@]}")
    printf '%-32s %5d packages  %6d MB\n' "$name" "$((count - base_count))" "$(((bytes - base_bytes) / 1000000))"
}

echo "On a fresh Debian 12 ($base_count packages: the required ones and apt), without recommends:"
measure "build (scripts/build.sh)"
measure "build + tests" --with-tests
measure "build + hosts" --with-hosts
measure "build + arm64" --with-arm64
measure "build + windows" --with-windows
measure "everything (scripts/test.sh)" --all
