// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Looking up what a host offers in its NULL-terminated feature list. Nothing is required:
// a missing feature is a null pointer, and the caller decides what it can do without it.

#include <lv2/core/lv2.h>

#include <cstring>

namespace tavo::lv2
{
inline const LV2_Feature* findFeatureEntry (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return *f;
    return nullptr;
}

// Offered at all, whatever its data (some features carry none).
inline bool hasFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    return findFeatureEntry (features, uri) != nullptr;
}

template <typename Data>
Data findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    const auto* feature = findFeatureEntry (features, uri);
    return feature != nullptr ? static_cast<Data> (feature->data) : nullptr;
}
} // namespace tavo::lv2
