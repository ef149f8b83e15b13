// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/StereoChain.h"

// Names of the stereo kernel's variants, for test traces.
inline const char* variantName (tube::KernelVariant v)
{
    switch (v)
    {
        case tube::KernelVariant::scalarLanes: return "scalar lanes";
        case tube::KernelVariant::native: return "native";
        case tube::KernelVariant::avx2: return "avx2";
        case tube::KernelVariant::avx512: return "avx512";
    }
    return "?";
}
