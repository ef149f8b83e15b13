// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "JuceHalfBandFilters.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tavo
{

namespace
{
    // Long enough for the longest stage's impulse response to die out.
    constexpr int probeLength = 1024;

    bool isZero (float x) noexcept { return std::fpclassify (x) == FP_ZERO; }
    bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }

    // The taps from the pair phase of a measured response, which holds c_0 .. c_n, then
    // the same taps in reverse (2n + 2 values), then zeros. False unless it has exactly
    // that shape and the centre tap is not zero.
    bool readPairs (const std::vector<float>& pairs, int n, float tapScale, float centre, tube::HalfBandFilter& filter)
    {
        if (n < 0 || 2 * n + 2 > (int) pairs.size() - 1 || isZero (centre))
            return false;

        filter.taps.assign ((size_t) n + 1, 0.0f);
        for (int j = 0; j <= n; ++j)
        {
            if (! sameBits (pairs[(size_t) j], pairs[(size_t) (2 * n + 1 - j)]))
                return false;
            filter.taps[(size_t) j] = pairs[(size_t) j] * tapScale;
        }
        for (size_t m = (size_t) (2 * n + 2); m < pairs.size(); ++m)
            if (! isZero (pairs[m]))
                return false;

        filter.centre = centre;
        return true;
    }

    // The single non-zero sample, or -1.
    int onlyNonZero (const std::vector<float>& v)
    {
        int found = -1;
        for (size_t i = 0; i < v.size(); ++i)
            if (! isZero (v[i]))
            {
                if (found >= 0)
                    return -1;
                found = (int) i;
            }
        return found;
    }
} // namespace

bool measureHalfBandStage (juce::dsp::Oversampling<float>& oneStage, tube::HalfBandStageFilters& filters)
{
    if (oneStage.getOversamplingFactor() != 2)
        return false;

    juce::AudioBuffer<float> host (1, probeLength);
    juce::dsp::AudioBlock<float> hostBlock (host);
    std::vector<float> even ((size_t) probeLength), odd ((size_t) probeLength);

    // Up: a unit impulse comes out, in the even phase, as the doubled pair taps, and in
    // the odd phase as the doubled centre tap n samples later.
    oneStage.reset();
    host.clear();
    host.setSample (0, 0, 1.0f);
    auto up = oneStage.processSamplesUp (hostBlock);
    if (up.getNumSamples() != (size_t) (2 * probeLength))
        return false;
    for (int m = 0; m < probeLength; ++m)
    {
        even[(size_t) m] = up.getSample (0, 2 * m);
        odd[(size_t) m] = up.getSample (0, 2 * m + 1);
    }
    const int upCentre = onlyNonZero (odd);
    if (upCentre < 0 || ! readPairs (even, upCentre, 0.5f, odd[(size_t) upCentre] * 0.5f, filters.up))
        return false;

    // Down: an impulse in the even phase comes out as the pair taps, one in the odd phase
    // as the centre tap n + 1 samples later.
    const auto measureDown = [&] (int phase, std::vector<float>& response) {
        oneStage.reset();
        host.clear();
        auto block = oneStage.processSamplesUp (hostBlock);
        block.clear();
        block.setSample (0, phase, 1.0f);
        oneStage.processSamplesDown (hostBlock);
        for (int m = 0; m < probeLength; ++m)
            response[(size_t) m] = host.getSample (0, m);
    };
    measureDown (0, even);
    measureDown (1, odd);
    const int downCentre = onlyNonZero (odd);
    const bool ok = downCentre >= 1 && readPairs (even, downCentre - 1, 1.0f, odd[(size_t) downCentre], filters.down);

    oneStage.reset();
    return ok;
}

} // namespace tavo
