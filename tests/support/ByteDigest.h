// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>

namespace tavo::test
{
// FNV-1a, 64 bits, over the values' bytes (every platform the digests are compared across is
// little-endian). Used by the digest programs whose listings are compared line for line.
struct Digest
{
    std::uint64_t h = 14695981039346656037ull;

    template <typename T>
    void add (T value)
    {
        unsigned char bytes[sizeof value];
        std::memcpy (bytes, &value, sizeof value);
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
};
} // namespace tavo::test
