// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Looking up what a host offers in its NULL-terminated feature list. Nothing is required:
// a missing feature is a null pointer, and the caller decides what it can do without it.

#include <lv2/core/lv2.h>

#include <cstring>

namespace tavo::lv2
{
template <typename Data>
Data findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return static_cast<Data> ((*f)->data);
    return nullptr;
}
} // namespace tavo::lv2
