#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the tools that tools/artwork/generate.sh uses to render the rack artwork.
# They are not needed to build the plug-in. Idempotent: present packages are skipped.
set -euo pipefail

PACKAGES=(povray python3 python3-numpy python3-pil fonts-dejavu-core)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-tools: everything is already installed"
  exit 0
fi

echo "install-tools: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
# Another installer may hold the dpkg lock; wait for it instead of failing.
for _ in $(seq 1 120); do
  if $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    exit 0
  fi
  echo "install-tools: apt-get failed (dpkg busy?), retrying in 10 s"
  sleep 10
  $SUDO apt-get update -qq || true
done
exit 1
