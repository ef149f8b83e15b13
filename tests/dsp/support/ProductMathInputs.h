// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every argument the product gives its own math functions (dsp/CorrectlyRounded.h), worked
// out with the model's own expressions: the trims' powers of ten at each 0.01 dB step of both
// controls, the shelves' powers of ten, and the one-pole corners' exponentials and the
// sections' sines and cosines at every model rate (each host rate times each oversampling
// factor). Shared by the accuracy tests and the cross-platform digest (tests/platform).

#include "dsp/ChannelModel.h"

#include <cstdint>
#include <vector>

namespace tavo::test
{
// The model's constant, as ChannelModel.cpp spells it.
inline constexpr double modelPi = 3.14159265358979323846;

// The host rates the product is commonly run at (tavo-render takes any whole rate from 8 kHz
// to 768 kHz; sweptHostRates covers that span more thinly).
inline std::vector<double> commonHostRates()
{
    return { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 64000.0, 88200.0,
             96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };
}

// Every stride-th whole rate from 8 kHz to 768 kHz.
inline std::vector<double> sweptHostRates (int stride)
{
    std::vector<double> rates;
    for (int rate = 8000; rate <= 768000; rate += stride)
        rates.push_back (rate);
    return rates;
}

inline std::vector<double> modelRates (const std::vector<double>& hostRates)
{
    std::vector<double> rates;
    for (double host : hostRates)
        for (int factor : { 1, 2, 4, 8, 16 })
            rates.push_back (host * factor);
    return rates;
}

// The trims in 0.01 dB steps from -18 to +18 dB, as the host's float values.
inline std::vector<float> trimSteps()
{
    std::vector<float> steps;
    for (int i = -1800; i <= 1800; ++i)
        steps.push_back (static_cast<float> (i / 100.0));
    return steps;
}

// The arguments of powerOfTen: both trims' (dB * 0.05) and every section's and the top
// shelf's gain / 40 at the product's settings.
inline std::vector<float> powerOfTenArguments()
{
    std::vector<float> args;
    for (float db : trimSteps())
    {
        args.push_back ((db - 10.0f) * 0.05f);  // input trim: 10 dB below the control
        args.push_back ((db + 1.05f) * 0.05f);  // output trim: +1.05 dB make-up
    }
    for (const auto& s : tube::designEq (tube::ChannelSettings {}, 48000.0).sections)
        args.push_back (s.gainDb / 40.0f);
    args.push_back (1.25f / 40.0f); // the top shelf
    return args;
}

// The arguments of exponential: -2 pi fc / fs for every one-pole low-pass corner.
inline std::vector<double> exponentialArguments (const std::vector<double>& rates)
{
    std::vector<double> args;
    for (double fs : rates)
    {
        const auto design = tube::designEq (tube::ChannelSettings {}, fs);
        for (double corner : { 360000.0, 520000.0, 320000.0, 300000.0, static_cast<double> (design.slopeCorner) })
            args.push_back (-2.0 * modelPi * corner / fs);
    }
    return args;
}

// The arguments of sine and cosine: 2 pi f0 / fs for the ten sections and the top shelf.
inline std::vector<double> angleArguments (const std::vector<double>& rates)
{
    std::vector<double> args;
    for (double fs : rates)
    {
        for (const auto& s : tube::designEq (tube::ChannelSettings {}, fs).sections)
            args.push_back (2.0 * modelPi * static_cast<double> (s.frequency) / fs);
        args.push_back (2.0 * modelPi * static_cast<double> (11200.0f) / fs);
    }
    return args;
}
} // namespace tavo::test
