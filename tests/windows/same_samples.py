# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""same_samples.py A.wav B.wav: exit 0 when both hold the same rate, channels and samples,
bit for bit (32-bit float files; their headers may differ). Says where they part otherwise."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import wavio  # noqa: E402


def main():
    a_path, b_path = sys.argv[1:3]
    rate_a, a = wavio.read_wav(a_path)
    rate_b, b = wavio.read_wav(b_path)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        print(f"{a_path}: {rate_a} Hz, {len(a)} ch, {len(a[0])} frames; "
              f"{b_path}: {rate_b} Hz, {len(b)} ch, {len(b[0])} frames")
        return 1
    for ch, (x, y) in enumerate(zip(a, b)):
        if x != y:
            # Floats compared as floats; report the first difference and the largest.
            diffs = [(i, abs(p - q)) for i, (p, q) in enumerate(zip(x, y)) if struct.pack("<f", p) != struct.pack("<f", q)]
            first = diffs[0][0]
            worst = max(d for _, d in diffs)
            print(f"channel {ch}: {len(diffs)} samples differ, the first at {first}, by up to {worst:.3g}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
