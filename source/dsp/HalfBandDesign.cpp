// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HalfBandDesign.h"

#include <functional>

namespace tube
{

namespace
{
    // floor for the non-negative, moderate values a latency takes; exact, and no library.
    float wholePart (float x) noexcept { return (float) (long long) x; }
} // namespace

HalfBandDesign designHalfBandCascade (const std::vector<HalfBandStageFilters>& stages)
{
    HalfBandDesign design;
    design.stages = stages;

    // Each 2x stage delays by half its up and down filters' orders at its own rate;
    // summed in host samples.
    float uncompensated = 0.0f;
    float order = 1.0f;
    for (const auto& stage : stages)
    {
        order *= 2.0f;
        uncompensated += (float) (stage.up.order() + stage.down.order()) * 0.5f / order;
    }

    // The delay that rounds the latency up to a whole number, at least 0.618 samples
    // (below that the allpass would ring).
    float delay = 1.0f - (uncompensated - wholePart (uncompensated));
    if (std::equal_to<float>() (delay, 1.0f))
        delay = 0.0f;
    else if (delay < 0.618f)
        delay += 1.0f;

    design.latency = uncompensated + delay;
    design.fractionalDelay = delay > 0.0f;
    // JUCE's Thiran delay line lends a fraction below 0.618 its whole sample back, so for a
    // delay in [0.618, 1.618) the allpass runs the whole delay (the split and the sum are
    // exact) and no whole-sample part is left.
    if (design.fractionalDelay)
        design.allpassCoefficient = (1.0f - delay) / (1.0f + delay);
    return design;
}

} // namespace tube
