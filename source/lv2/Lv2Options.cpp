// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Options.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavo::lv2
{
namespace
{
// Copies sizeof (T) bytes whatever the option declares, so callers compare option.size with that
// size first.
template <typename T>
T readValue (const void* data) noexcept
{
    T value;
    std::memcpy (&value, data, sizeof (T)); // the host's value need not be aligned
    return value;
}

// Gives 0 without a map, a number LV2 reserves for "no URID".
LV2_URID mapUri (LV2_URID_Map* map, const char* uri)
{
    return map != nullptr ? map->map (map->handle, uri) : 0;
}
} // namespace

std::optional<int64_t> readIntegerOption (const LV2_Options_Option& option, LV2_URID_Map* map)
{
    // Without this check on the map, every mapUri below would give 0, and an option of type 0
    // would pass for an Int.
    if (option.value == nullptr || map == nullptr)
        return std::nullopt;

    const auto type = option.type;
    if (type == mapUri (map, LV2_ATOM__Int) || type == mapUri (map, LV2_ATOM__Long))
    {
        // Whatever the type says, the size tells how the host wrote it.
        if (option.size == sizeof (int32_t))
            return readValue<int32_t> (option.value);
        if (option.size == sizeof (int64_t))
            return readValue<int64_t> (option.value);
        return std::nullopt;
    }

    // Here the size must match the type exactly, unlike the integers above, since a float's bytes
    // read as a double mean another number.
    double real = 0.0;
    if (type == mapUri (map, LV2_ATOM__Float) && option.size == sizeof (float))
        real = readValue<float> (option.value);
    else if (type == mapUri (map, LV2_ATOM__Double) && option.size == sizeof (double))
        real = readValue<double> (option.value);
    else
        return std::nullopt;

    // The bound keeps llround well inside the range of int64_t; NaN and infinities have no integer
    // to round to. A Float of 511.6 passes and gives 512.
    if (! std::isfinite (real) || std::abs (real) > 1.0e15)
        return std::nullopt;
    return (int64_t) std::llround (real);
}

int chooseBlockLength (const LV2_Options_Option* options, LV2_URID_Map* map)
{
    std::optional<int64_t> maximum, nominal;

    if (options != nullptr && map != nullptr)
    {
        const auto maxKey = mapUri (map, LV2_BUF_SIZE__maxBlockLength);
        const auto nominalKey = mapUri (map, LV2_BUF_SIZE__nominalBlockLength);

        // If a key occurs twice, the later entry replaces the earlier one, even when its value
        // can't be read and leaves the optional empty.
        for (auto* option = options; option->key != 0; ++option) // a zero key ends the list
        {
            if (option->context == LV2_OPTIONS_PORT)
                continue; // about one port, not the instance
            if (option->key == maxKey)
                maximum = readIntegerOption (*option, map);
            else if (option->key == nominalKey)
                nominal = readIntegerOption (*option, map);
        }
    }

    // Zero and negative lengths count as not given: a maximum of 0 with a nominal 256 gives 256,
    // and both at 0 give 4096.
    int64_t length = defaultBlockLength;
    if (maximum && *maximum > 0)
        length = *maximum;
    else if (nominal && *nominal > 0)
        length = *nominal;

    // Clamped while still 64 bits wide, so a huge length can't wrap in the cast to int: 16384
    // becomes 8192, and so does 2^32 + 64, which the cast alone would turn into 64.
    return (int) std::clamp<int64_t> (length, 1, maximumPreparedBlockLength);
}

std::optional<double> readScaleFactor (const LV2_Options_Option& option, LV2_URID_Map* map)
{
    if (option.value == nullptr || map == nullptr || option.key != mapUri (map, LV2_UI__scaleFactor))
        return std::nullopt;

    // Floating-point atoms are read directly because readIntegerOption would round a scale of 1.5
    // to 2; it serves the Int and Long atoms.
    double scale = 0.0;
    if (option.type == mapUri (map, LV2_ATOM__Float) && option.size == sizeof (float))
        scale = readValue<float> (option.value);
    else if (option.type == mapUri (map, LV2_ATOM__Double) && option.size == sizeof (double))
        scale = readValue<double> (option.value);
    else if (const auto whole = readIntegerOption (option, map))
        scale = (double) *whole;
    else
        return std::nullopt;

    // Also false for NaN.
    if (! (scale >= minimumScaleFactor && scale <= maximumScaleFactor))
        return std::nullopt;
    return scale;
}

std::optional<double> findScaleFactor (const LV2_Options_Option* options, LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return std::nullopt;
    std::optional<double> scale;
    // The last usable entry wins; an unusable one after it leaves the scale already found in
    // place.
    for (auto* option = options; option->key != 0; ++option)
        if (option->context == LV2_OPTIONS_INSTANCE)
            if (const auto found = readScaleFactor (*option, map))
                scale = found;
    return scale;
}
} // namespace tavo::lv2
