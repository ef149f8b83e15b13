// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampling stages' filters (HalfBandDesign.h), as JUCE's equiripple design gives
// them on x86-64 Linux. Written by tests/dsp/HalfBandDesignTests.cpp: do not edit.
#include "HalfBandDesign.h"

#include <array>

namespace tube
{

namespace
{
    // 60 pair taps, the outermost first; 239 taps in all
    const float stage0UpTaps[] = {
        -0x1.2324b4p-21f, 0x1.afd476p-21f, -0x1.74a938p-20f, 0x1.2ccef4p-19f,
        -0x1.ced7a6p-19f, 0x1.57336ap-18f, -0x1.ee2a0ap-18f, 0x1.5b2da2p-17f,
        -0x1.ddd268p-17f, 0x1.42fac2p-16f, -0x1.add3b8p-16f, 0x1.1a0ca6p-15f,
        -0x1.6d8dd8p-15f, 0x1.d4720ep-15f, -0x1.2910bcp-14f, 0x1.753768p-14f,
        -0x1.d0cf24p-14f, 0x1.1f1b16p-13f, -0x1.60051ap-13f, 0x1.ac95e2p-13f,
        -0x1.03306p-12f, 0x1.378ee4p-12f, -0x1.7455c8p-12f, 0x1.ba8882p-12f,
        -0x1.059fe2p-11f, 0x1.33d55p-11f, -0x1.6887f8p-11f, 0x1.a467fep-11f,
        -0x1.e8334ap-11f, 0x1.1a5b66p-10f, -0x1.456812p-10f, 0x1.75b7ep-10f,
        -0x1.abcdcp-10f, 0x1.e83914p-10f, -0x1.15cbfap-9f, 0x1.3b4d04p-9f,
        -0x1.65021cp-9f, 0x1.935ad4p-9f, -0x1.c6d6f4p-9f, 0x1.00056p-8f,
        -0x1.1fd23ep-8f, 0x1.4339e8p-8f, -0x1.6ab9fap-8f, 0x1.96ecb4p-8f,
        -0x1.c892a6p-8f, 0x1.005022p-7f, -0x1.2028dcp-7f, 0x1.44a406p-7f,
        -0x1.6edae2p-7f, 0x1.a05268p-7f, -0x1.db345ep-7f, 0x1.115862p-6f,
        -0x1.3dd68ap-6f, 0x1.770ab4p-6f, -0x1.c3ce9ep-6f, 0x1.188af4p-5f,
        -0x1.6d52e4p-5f, 0x1.022e28p-4f, -0x1.b10bfcp-4f, 0x1.45d1cap-2f,
    };
    const float stage0UpCentre = 0x1p-1f;

    // 44 pair taps, the outermost first; 175 taps in all
    const float stage0DownTaps[] = {
        -0x1.90fb6ep-20f, 0x1.632356p-19f, -0x1.4ac1eap-18f, 0x1.1b7fdcp-17f,
        -0x1.ca627p-17f, 0x1.6282ep-16f, -0x1.08ac6ep-15f, 0x1.7fe202p-15f,
        -0x1.0fa298p-14f, 0x1.785beap-14f, -0x1.ffdf36p-14f, 0x1.5668cep-13f,
        -0x1.c36616p-13f, 0x1.259b3p-12f, -0x1.7959a2p-12f, 0x1.dfa4c4p-12f,
        -0x1.2dc08cp-11f, 0x1.782332p-11f, -0x1.d0d2e2p-11f, 0x1.1cec62p-10f,
        -0x1.5ab9d4p-10f, 0x1.a30f7ap-10f, -0x1.f74e16p-10f, 0x1.2c8004p-9f,
        -0x1.64f13cp-9f, 0x1.a5f922p-9f, -0x1.f0bef8p-9f, 0x1.234fd6p-8f,
        -0x1.54a002p-8f, 0x1.8d537cp-8f, -0x1.ceb22ap-8f, 0x1.0d329ap-7f,
        -0x1.39519ap-7f, 0x1.6d3b06p-7f, -0x1.ab1664p-7f, 0x1.f60f44p-7f,
        -0x1.29823ep-6f, 0x1.64ecaap-6f, -0x1.b41b3ep-6f, 0x1.11fdap-5f,
        -0x1.68255ep-5f, 0x1.004f0ap-4f, -0x1.afea1ep-4f, 0x1.45b96ep-2f,
    };
    const float stage0DownCentre = 0x1p-1f;

    // 36 pair taps, the outermost first; 143 taps in all
    const float stage1UpTaps[] = {
        -0x1.020772p-19f, 0x1.13899ap-18f, -0x1.18500ap-17f, 0x1.0176c4p-16f,
        -0x1.b8be7p-16f, 0x1.65d0dp-15f, -0x1.16982ap-14f, 0x1.a33208p-14f,
        -0x1.3263d2p-13f, 0x1.b4e1acp-13f, -0x1.30c832p-12f, 0x1.a12904p-12f,
        -0x1.18a216p-11f, 0x1.73cc7p-11f, -0x1.e5c27p-11f, 0x1.39563p-10f,
        -0x1.8f9caep-10f, 0x1.f85936p-10f, -0x1.3b4594p-9f, 0x1.86d0bcp-9f,
        -0x1.e0ccdap-9f, 0x1.25cbb6p-8f, -0x1.650824p-8f, 0x1.afe82ap-8f,
        -0x1.045fc8p-7f, 0x1.3956f8p-7f, -0x1.7907cap-7f, 0x1.c69fbcp-7f,
        -0x1.137d5p-6f, 0x1.50f9d4p-6f, -0x1.a2932cp-6f, 0x1.0a96d8p-5f,
        -0x1.623e1cp-5f, 0x1.fc5214p-5f, -0x1.ae9bfp-4f, 0x1.459d64p-2f,
    };
    const float stage1UpCentre = 0x1p-1f;

    // 27 pair taps, the outermost first; 107 taps in all
    const float stage1DownTaps[] = {
        0x1.6708e6p-18f, -0x1.bcf7f4p-17f, 0x1.e7293ap-16f, -0x1.d8bd96p-15f,
        0x1.a68422p-14f, -0x1.632a8ep-13f, 0x1.1c785cp-12f, -0x1.b60926p-12f,
        0x1.463e5ep-11f, -0x1.d85d1p-11f, 0x1.4da74cp-10f, -0x1.cd536ap-10f,
        0x1.38f7eep-9f, -0x1.a1b016p-9f, 0x1.12c0fap-8f, -0x1.6511aep-8f,
        0x1.cb6558p-8f, -0x1.254098p-7f, 0x1.7487dp-7f, -0x1.d87c48p-7f,
        0x1.2c7fbcp-6f, -0x1.81cffep-6f, 0x1.f902f6p-6f, -0x1.56d8dep-5f,
        0x1.f3efa2p-5f, -0x1.ac0afap-4f, 0x1.4565dap-2f,
    };
    const float stage1DownCentre = 0x1p-1f;

    // 34 pair taps, the outermost first; 135 taps in all
    const float stage2UpTaps[] = {
        -0x1.dd2cd2p-19f, 0x1.e60346p-18f, -0x1.e29594p-17f, 0x1.b27f54p-16f,
        -0x1.6d80d6p-15f, 0x1.242464p-14f, -0x1.c07854p-14f, 0x1.4cf502p-13f,
        -0x1.e0b56ap-13f, 0x1.52bbf2p-12f, -0x1.d36bf4p-12f, 0x1.3c8c52p-11f,
        -0x1.a5b082p-11f, 0x1.14ba4cp-10f, -0x1.665d0ep-10f, 0x1.ca821ep-10f,
        -0x1.22248ap-9f, 0x1.6ba1aep-9f, -0x1.c3c91cp-9f, 0x1.16851p-8f,
        -0x1.552adcp-8f, 0x1.9faa4ap-8f, -0x1.f85e06p-8f, 0x1.31359ap-7f,
        -0x1.71190cp-7f, 0x1.bf07e4p-7f, -0x1.0fef02p-6f, 0x1.4dbaccp-6f,
        -0x1.9fb41p-6f, 0x1.095ecap-5f, -0x1.614414p-5f, 0x1.fb9b5cp-5f,
        -0x1.ae6426p-4f, 0x1.459888p-2f,
    };
    const float stage2UpCentre = 0x1p-1f;

    // 25 pair taps, the outermost first; 99 taps in all
    const float stage2DownTaps[] = {
        0x1.7bce66p-17f, -0x1.ba844ap-16f, 0x1.d446eep-15f, -0x1.b9e4b8p-14f,
        0x1.8175bcp-13f, -0x1.3d075cp-12f, 0x1.f1d852p-12f, -0x1.78567ap-11f,
        0x1.139468p-10f, -0x1.88cd64p-10f, 0x1.117c6cp-9f, -0x1.753806p-9f,
        0x1.f4898ap-9f, -0x1.4ab492p-8f, 0x1.afa6e6p-8f, -0x1.16ff2ep-7f,
        0x1.663eeap-7f, -0x1.ca8f7p-7f, 0x1.25eb76p-6f, -0x1.7bd1f6p-6f,
        0x1.f3ccc8p-6f, -0x1.54b802p-5f, 0x1.f25bap-5f, -0x1.ab8e46p-4f,
        0x1.455ac2p-2f,
    };
    const float stage2DownCentre = 0x1p-1f;

    // 31 pair taps, the outermost first; 123 taps in all
    const float stage3UpTaps[] = {
        0x1.2cd292p-17f, -0x1.1c3dd8p-16f, 0x1.0fe8b2p-15f, -0x1.dada5ep-15f,
        0x1.84f368p-14f, -0x1.2f8b52p-13f, 0x1.c7e7ep-13f, -0x1.4bb3ecp-12f,
        0x1.d5f2cap-12f, -0x1.4558ccp-11f, 0x1.b98cecp-11f, -0x1.266592p-10f,
        0x1.827d1cp-10f, -0x1.f46534p-10f, 0x1.3ff67cp-9f, -0x1.94bb48p-9f,
        0x1.fb113ep-9f, -0x1.3b04c2p-8f, 0x1.84b576p-8f, -0x1.dd02cp-8f,
        0x1.238e6ap-7f, -0x1.63b612p-7f, 0x1.b2294ap-7f, -0x1.09e24p-6f,
        0x1.48304p-6f, -0x1.9ac9aap-6f, 0x1.07474ap-5f, -0x1.5f9618p-5f,
        0x1.fa606ep-5f, -0x1.ae0392p-4f, 0x1.458fc4p-2f,
    };
    const float stage3UpCentre = 0x1p-1f;

    // 23 pair taps, the outermost first; 91 taps in all
    const float stage3DownTaps[] = {
        0x1.92d7c8p-16f, -0x1.b7a648p-15f, 0x1.c14c4ep-14f, -0x1.9c07c4p-13f,
        0x1.5e9b82p-12f, -0x1.1a0d2cp-11f, 0x1.b21f2p-11f, -0x1.423692p-10f,
        0x1.d01228p-10f, -0x1.45c344p-9f, 0x1.bf87bcp-9f, -0x1.2dd066p-8f,
        0x1.90eb84p-8f, -0x1.070edcp-7f, 0x1.56251ap-7f, -0x1.bac166p-7f,
        0x1.1e6876p-6f, -0x1.74f1b2p-6f, 0x1.edcb5ep-6f, -0x1.5241ep-5f,
        0x1.f086cp-5f, -0x1.aafcb8p-4f, 0x1.454d26p-2f,
    };
    const float stage3DownCentre = 0x1p-1f;

    template <size_t N>
    HalfBandFilter filter (const float (&taps)[N], float centre)
    {
        HalfBandFilter f;
        f.taps.assign (taps, taps + N);
        f.centre = centre;
        return f;
    }
} // namespace

const HalfBandStageFilters& halfBandStage (int stage) noexcept
{
    static const std::array<HalfBandStageFilters, numHalfBandStages> stages { {
        { filter (stage0UpTaps, stage0UpCentre), filter (stage0DownTaps, stage0DownCentre) },
        { filter (stage1UpTaps, stage1UpCentre), filter (stage1DownTaps, stage1DownCentre) },
        { filter (stage2UpTaps, stage2UpCentre), filter (stage2DownTaps, stage2DownCentre) },
        { filter (stage3UpTaps, stage3UpCentre), filter (stage3DownTaps, stage3DownCentre) },
    } };
    return stages[(size_t) stage];
}

} // namespace tube
