// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The block length the plug-in prepares for, from whatever the host offers.
//
// Hosts announce it as an option, but not all in the same way: the atom may be an Int or a
// Long and either 4 or 8 bytes long (an Int atom of 8 bytes is seen in the wild), some give
// only the nominal length, some give nothing at all. None of that is a reason to refuse:
// the wrapper splits longer blocks itself, so the prepared length is only a working size.

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

namespace tavo::lv2
{
constexpr int defaultBlockLength = 4096; // when the host announces nothing usable
constexpr int maximumPreparedBlockLength = 8192; // longer announced blocks are processed in pieces of this

// An integer read from an option's value: Int or Long atoms of 4 or 8 bytes, Float or Double
// atoms rounded. Nothing for other types, sizes or a missing value.
std::optional<int64_t> readIntegerOption (const LV2_Options_Option& option, LV2_URID_Map* map);

// The block length to prepare for: the maximum block length if the host gives a positive one,
// else the nominal one, else defaultBlockLength; at most maximumPreparedBlockLength.
int chooseBlockLength (const LV2_Options_Option* options, LV2_URID_Map* map);

// The window's scale as the host gives it (ui:scaleFactor: device pixels per unit of the
// editor's size, 2 on a desktop at 200 %): a Float or Double atom, or an Int. Nothing when the
// option is missing, of another type or size, or outside what a display can mean
// (minimumScaleFactor to maximumScaleFactor).
constexpr double minimumScaleFactor = 0.25;
constexpr double maximumScaleFactor = 8.0;
std::optional<double> readScaleFactor (const LV2_Options_Option& option, LV2_URID_Map* map);

// ui:scaleFactor among the host's instance options, if it gives a usable one.
std::optional<double> findScaleFactor (const LV2_Options_Option* options, LV2_URID_Map* map);
} // namespace tavo::lv2
