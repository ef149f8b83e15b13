// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 wrapper driven in-process through its descriptor, as hosts drive it: whatever a
// host offers at instantiation, bad port values and unconnected ports, the sound against the
// processor's, the latency port, and the saved state (ours and the one earlier bundles saved).

#include "Lv2TestHost.h"

#include "support/AllocationCounter.h"
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavo::test;
namespace lv2 = tavo::lv2;

namespace
{
// Each test builds a TestHost, makes an Lv2Instance from it and checks what a run, save or restore
// leaves behind. Declaring the host first matters, because the instance is then destroyed while
// the host's feature data still exists. A value written to controls reaches the plug-in only at
// the next run, since the ports point straight into that array; live() then shows what the plug-in
// made of it. Tables of cases feed the parameterised suites, while the sound and state tests set
// up a bare processor with the same settings as their reference.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// start is the absolute index of the block's first sample, so successive blocks continue one sine
// without a phase jump: with start 512, data[0] is sample 512 of the whole signal. The phase is
// worked out in double and only the sine is narrowed to float.
void fillSine (float* data, int n, double frequency, double rate, float amplitude, int64_t start)
{
    for (int i = 0; i < n; ++i)
        data[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) (start + i) / rate);
}
} // namespace

//==============================================================================
// Instantiation takes whatever the host offers.

struct OptionCase
{
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    // Empty means the host still passes an options array, but one holding nothing except its
    // terminator.
    std::vector<BlockOption> options;
    int expectedBlockLength;
};

class Lv2Instantiation : public ::testing::TestWithParam<OptionCase>
{
};

// The length is read after the Lv2Instance constructor has both instantiated and activated the
// plug-in.
TEST_P (Lv2Instantiation, LoadsAndPreparesForTheAnnouncedBlockLength)
{
    TestHost host (GetParam().options);
    Lv2Instance instance (host);
    // Has to stop the test here: plugin() dereferences the handle.
    ASSERT_NE (instance.handle, nullptr);
    EXPECT_EQ (instance.plugin().getPreparedBlockLength(), GetParam().expectedBlockLength);

    // And it processes blocks both shorter and longer than that.
    for (uint32_t frames : { 1u, 64u, 3000u, 8192u })
        instance.run (frames);
    // The inputs are zero-filled throughout. The largest block, 8192, is exactly the default
    // length of the instance's buffers, so a longer one would run past them.
    EXPECT_TRUE (std::isfinite (instance.out (0)[0]));
}

// The size decides how many bytes hold the value, whatever the type says: "long4" is a Long with
// only four bytes behind it and must still read as 128. For "hugeMax" the low 32 bits of 2^40 are
// all zero, so a reader that narrowed before clamping would see 0 and fall back to the default
// instead of the maximum. Zero, negative, odd-sized and wrongly typed values count as no
// announcement.
INSTANTIATE_TEST_SUITE_P (
    Options, Lv2Instantiation,
    ::testing::Values (
        OptionCase { "none", {}, lv2::defaultBlockLength },
        OptionCase { "int4", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 256 } }, 256 },
        // An Int atom 8 bytes long: a host writing a size_t with the Int type.
        OptionCase { "int8", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 8, 1024 } }, 1024 },
        OptionCase { "long8", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, 8, 2048 } }, 2048 },
        OptionCase { "long4", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, 4, 128 } }, 128 },
        OptionCase { "nominalOnly", { { LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, 4, 300 } }, 300 },
        OptionCase { "maxWinsOverNominal",
                     { { LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, 4, 300 }, { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 600 } },
                     600 },
        OptionCase { "zeroMax", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 0 } }, lv2::defaultBlockLength },
        OptionCase { "negativeMax", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, 8, -5 } }, lv2::defaultBlockLength },
        OptionCase { "hugeMax", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, 8, int64_t (1) << 40 } }, lv2::maximumPreparedBlockLength },
        OptionCase { "oddSize", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 2, 512 } }, lv2::defaultBlockLength },
        OptionCase { "wrongType", { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__String, 4, 512 } }, lv2::defaultBlockLength }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Calls the descriptor directly because a TestHost always offers at least the options feature.
TEST (Lv2Instantiation, WithoutAnyFeatureLoadsRunsAndOnlyRefusesTheState)
{
    // A feature list ends with a null pointer, so this one is empty but still valid to walk.
    std::vector<const LV2_Feature*> none { nullptr };
    const auto& d = lv2::pluginDescriptor();
    auto handle = d.instantiate (&d, 44100.0, "/nowhere/", none.data());
    ASSERT_NE (handle, nullptr);
    d.activate (handle);
    d.run (handle, 128); // nothing connected at all
    StateStore store;
    auto* state = static_cast<const LV2_State_Interface*> (d.extension_data (LV2_STATE__interface));
    // Keys and types are stored as URIDs, which cannot be had without a map, so the save must fail
    // before it calls the store function.
    EXPECT_EQ (state->save (handle, &StateStore::store, &store, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE (store.values.empty());
    d.cleanup (handle);
}

TEST (Lv2Instantiation, SaysOnTheHostsLogWhyStateIsOffWithoutAUridMap)
{
    // No options, no URID map, but a log to complain to.
    TestHost host ({}, false, true);
    Lv2Instance instance (host);
    ASSERT_NE (instance.handle, nullptr);
    // Exactly one message, and asserted so that messages[0] below exists.
    ASSERT_EQ (host.log.messages.size(), 1u);
    EXPECT_NE (host.log.messages[0].find ("URID map"), std::string::npos);

    // The counterpart: with a map on offer nothing is logged, so the message above is tied to the
    // missing map.
    TestHost quiet;
    Lv2Instance normal (quiet);
    EXPECT_TRUE (quiet.log.messages.empty());
}

//==============================================================================
// Bad input from the host.

TEST (Lv2Run, UnconnectedPortsAndEmptyBlocksAreHarmless)
{
    TestHost host;
    Lv2Instance instance (host);
    instance.run (0);
    // The controls array starts at zero and the instance's default oversampling is choice 2, so
    // this shows that even a run of no frames writes the latency port.
    EXPECT_EQ (instance.controls[lv2::port::latency], (float) TavoSchematicPluginAudioProcessor::latencyForIndex (2));

    // Every port disconnected, one by one and all together.
    for (uint32_t p = 0; p < lv2::port::count; ++p)
    {
        // Earlier ports stay disconnected as the loop goes on, so its last pass runs with no port
        // connected.
        instance.connect (p, nullptr);
        instance.run (256);
        instance.run (0);
    }

    // Reconnected, the plug-in still works and its settings are untouched.
    Lv2Instance fresh (host);
    fresh.controls[lv2::port::input] = 6.0f;
    fresh.run (64);
    // Cut off after 6.0 has been taken in: a control without a port must keep its last value and
    // not fall back to the default 0.
    fresh.connect (lv2::port::input, nullptr);
    fresh.run (64);
    EXPECT_FLOAT_EQ (fresh.live (0), 6.0f);
}

TEST (Lv2Run, AMissingInputIsSilenceAndAMissingOutputIsSkipped)
{
    TestHost host;
    Lv2Instance instance (host);
    // The two gaps are crossed on purpose: the right output is still connected but has no input,
    // and the left input carries a loud sine but has nowhere to go.
    instance.connect (lv2::port::audioIn2, nullptr);
    instance.connect (lv2::port::audioOut1, nullptr);
    fillSine (instance.in (0), 512, 440.0, 48000.0, 0.5f, 0);
    // A marker far above the limit checked below, so a right output that was never written fails
    // the test. NaN fails too, as it compares false.
    std::fill (instance.out (1), instance.out (1) + 512, 123.0f);
    instance.run (512);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::abs (instance.out (1)[i]) < 1.0e-3f) << i; // the silent right side stays near silent
}

struct ControlCase
{
    const char* name;
    // An LV2 port index, which is not the same as the slot that live() takes.
    uint32_t port;
    // Written to the port as it is, in or out of range.
    float value;
    float expectedLive; // NaN: unchanged from before
};

class Lv2Controls : public ::testing::TestWithParam<ControlCase>
{
};

// The case's value stays on the port for the audio run at the end, so the output is checked while
// the bad value is still being sent.
TEST_P (Lv2Controls, AreClampedToTheirRangeAndNaNIsIgnored)
{
    TestHost host;
    Lv2Instance instance (host);
    // Translates the port index into the index of the live value it controls.
    const int slot = lv2::parameterSlotOfPort (GetParam().port);
    // Lets the default port values settle first, so that before holds what a NaN must leave
    // untouched.
    instance.run (16);
    const float before = instance.live (slot);

    instance.controls[GetParam().port] = GetParam().value;
    instance.run (16);
    // (Exact to the float the parameter snaps to: the sound tests prove the bits.)
    const float expected = std::isnan (GetParam().expectedLive) ? before : GetParam().expectedLive;
    EXPECT_FLOAT_EQ (instance.live (slot), expected);

    // Nothing non-finite reaches the audio either.
    fillSine (instance.in (0), 2048, 1000.0, 48000.0, 0.5f, 0);
    fillSine (instance.in (1), 2048, 1000.0, 48000.0, 0.5f, 0);
    instance.run (2048);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (instance.out (ch)[i]));
}

// 3.456 snaps to 3.46, and oversampling 0.6 rounds to choice 1 while 7.6 is clamped to 4. Power is
// not rounded: 0.2 would round to off, yet has to be on. The NaN cases expect the instance's
// starting values: 0 for input and output, 2 for oversampling and 1 for power.
INSTANTIATE_TEST_SUITE_P (
    Values, Lv2Controls,
    ::testing::Values (ControlCase { "inputInRange", lv2::port::input, 6.5f, 6.5f },
                       ControlCase { "inputOffStep", lv2::port::input, 3.456f, 3.46f },
                       ControlCase { "inputTooHigh", lv2::port::input, 100.0f, 18.0f },
                       ControlCase { "inputTooLow", lv2::port::input, -1.0e6f, -18.0f },
                       ControlCase { "inputInfinite", lv2::port::input, infinity, 18.0f },
                       ControlCase { "inputNaN", lv2::port::input, notANumber, notANumber },
                       ControlCase { "outputMinusInfinite", lv2::port::output, -infinity, -18.0f },
                       ControlCase { "outputNaN", lv2::port::output, notANumber, notANumber },
                       ControlCase { "oversamplingTooHigh", lv2::port::oversampling, 7.6f, 4.0f },
                       ControlCase { "oversamplingNegative", lv2::port::oversampling, -3.0f, 0.0f },
                       ControlCase { "oversamplingBetween", lv2::port::oversampling, 0.6f, 1.0f },
                       ControlCase { "oversamplingNaN", lv2::port::oversampling, notANumber, notANumber },
                       ControlCase { "powerOff", lv2::port::power, 0.0f, 0.0f },
                       ControlCase { "powerAnyPositiveIsOn", lv2::port::power, 0.2f, 1.0f },
                       ControlCase { "powerNegativeIsOff", lv2::port::power, -1.0f, 0.0f },
                       ControlCase { "powerNaN", lv2::port::power, notANumber, notANumber }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Lv2Run, TheLatencyPortReportsEveryChoice)
{
    TestHost host;
    Lv2Instance instance (host);
    // Goes up through the choices and then back down, so a latency that could only grow would be
    // caught.
    for (int choice : { 0, 1, 2, 3, 4, 2, 0 })
    {
        instance.controls[lv2::port::oversampling] = (float) choice;
        // The new choice and its latency have to show up within the same run.
        instance.run (32);
        EXPECT_EQ (instance.controls[lv2::port::latency], (float) TavoSchematicPluginAudioProcessor::latencyForIndex (choice))
            << choice;
    }
}

//==============================================================================
// The sound: exactly the processor's.

struct SoundCase
{
    const char* name;
    // Plain port values: oversampling is the index of the choice, not a factor, and power is 0 or
    // 1.
    float input, output, oversampling, power;
    int announced, hostBlock; // block length announced to the plug-in, and the blocks the host then runs
};

// Test listings show the case's name, not the struct's bytes.
void PrintTo (const SoundCase& c, std::ostream* os) { *os << c.name; }

class Lv2Sound : public ::testing::TestWithParam<SoundCase>
{
};

// Compares with ASSERT_EQ and no tolerance, so the wrapper may not add gain, rounding or a
// different order of processing.
TEST_P (Lv2Sound, EqualsTheProcessorBitForBit)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    // Not a multiple of 512 or 256, so those cases end on a short block: 17 blocks of 512 make
    // 8704 samples and the last one has 296.
    constexpr int total = 9000;

    TestHost host ({ { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, c.announced } });
    Lv2Instance instance (host, rate, 8192);
    instance.controls[lv2::port::input] = c.input;
    instance.controls[lv2::port::output] = c.output;
    instance.controls[lv2::port::oversampling] = c.oversampling;
    instance.controls[lv2::port::power] = c.power;
    // The constructor activated the plug-in with default settings. Activating it again makes
    // processing start with the case's values, as the reference does when it is prepared a second
    // time below.
    instance.restart();

    // The reference: the processor as tavo-render drives it, in blocks of the host's length.
    auto reference = makePrepared (rate, c.hostBlock);
    setPlain (*reference, "input", c.input);
    setPlain (*reference, "output", c.output);
    setPlain (*reference, "oversampling", c.oversampling);
    setPlain (*reference, "power", c.power);
    reference->prepareToPlay (rate, c.hostBlock);

    juce::AudioBuffer<float> expected (2, c.hostBlock);
    for (int start = 0; start < total; start += c.hostBlock)
    {
        // The last block is cut to what remains of total.
        const int n = std::min (c.hostBlock, total - start);
        // The channels differ in frequency and level, so swapped or mixed channels cannot pass.
        fillSine (instance.in (0), n, 220.0, rate, 0.7f, start);
        fillSine (instance.in (1), n, 1330.0, rate, 0.3f, start);
        instance.run ((uint32_t) n);

        // The reference processes in place, so it gets its own copy of the input and block holds
        // its output afterwards.
        juce::AudioBuffer<float> block (2, n);
        block.copyFrom (0, 0, instance.in (0), n);
        block.copyFrom (1, 0, instance.in (1), n);
        process (*reference, block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (instance.out (ch)[i], block.getSample (ch, i)) << "channel " << ch << " sample " << start + i;
    }
}

// "longerBlocks" announces 64 frames and runs 1500, while the reference takes each 1500 in one
// call, so the result must not depend on where the wrapper cuts. "x8" covers the opposite, a host
// that runs less than it announced.
INSTANTIATE_TEST_SUITE_P (Settings, Lv2Sound,
                          ::testing::Values (SoundCase { "defaults", 0.0f, 0.0f, 2.0f, 1.0f, 512, 512 },
                                             SoundCase { "hotOff", 12.0f, -6.0f, 0.0f, 1.0f, 512, 512 },
                                             SoundCase { "x16", -4.5f, 7.5f, 4.0f, 1.0f, 256, 256 },
                                             SoundCase { "x8", 9.0f, -13.5f, 3.0f, 1.0f, 1024, 1000 },
                                             SoundCase { "powerOff", 9.0f, -13.5f, 3.0f, 0.0f, 512, 512 },
                                             // Blocks longer than announced: the wrapper runs them in pieces.
                                             SoundCase { "longerBlocks", 3.0f, 0.0f, 2.0f, 1.0f, 64, 1500 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Switching the plug-in off through its enabled port must give the dry input, delayed by as much
// as the processed sound would be.
TEST (Lv2Run, TheHostsBypassKeepsTheLatency)
{
    TestHost host;
    Lv2Instance instance (host);
    // Set before the first run, so the exact comparison can hold from the first delayed sample on.
    instance.controls[lv2::port::enabled] = 0.0f;
    const int latency = TavoSchematicPluginAudioProcessor::latencyForIndex (2);
    fillSine (instance.in (0), 1024, 440.0, 48000.0, 0.5f, 0);
    fillSine (instance.in (1), 1024, 440.0, 48000.0, 0.5f, 0);
    instance.run (1024);
    // Output sample i carries input sample i - latency, so out[latency] is in[0]. Earlier samples
    // have no input to be compared with.
    for (int i = latency; i < 1024; ++i)
        ASSERT_EQ (instance.out (0)[i], instance.in (0)[i - latency]) << i;
}

//==============================================================================
// Real-time rules.

TEST (Lv2Run, NeverAllocatesOrLocks)
{
    // A small announced length makes the 4096-frame runs below 16 times longer than announced.
    TestHost host ({ { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 256 } });
    Lv2Instance instance (host);
    fillSine (instance.in (0), 4096, 440.0, 48000.0, 0.5f, 0);
    fillSine (instance.in (1), 4096, 440.0, 48000.0, 0.5f, 0);
    instance.run (256); // settle the first block's one-off work

    // Started only after host, instance and first block are done, because setting those up may
    // allocate.
    ScopedAllocationCounter counter;
    // The settings change with different periods (37, 2, 5, 7, 11 and 3), so their combinations
    // keep shifting. At i = 40 the input is -15, the output NaN, oversampling 0, power on, the
    // plug-in bypassed and the block 200 frames long.
    for (int i = 0; i < 60; ++i)
    {
        instance.controls[lv2::port::input] = (float) (i % 37) - 18.0f;
        instance.controls[lv2::port::output] = i % 2 == 0 ? notANumber : 40.0f;
        instance.controls[lv2::port::oversampling] = (float) (i % 5);
        instance.controls[lv2::port::power] = (float) ((i / 7) % 2);
        instance.controls[lv2::port::enabled] = (i / 11) % 2 == 0 ? 1.0f : 0.0f;
        instance.run ((uint32_t) (i % 3 == 0 ? 0 : i % 3 == 1 ? 200 : 4096)); // empty, short and longer than announced
    }
    // Taken once before the checks, so that nothing gtest does while reporting can enter the
    // counts.
    const auto violations = counter.violations();
    EXPECT_EQ (violations.allocations, 0);
    EXPECT_EQ (violations.locks, 0);
}

//==============================================================================
// State.

namespace
{
// Asks the processor itself, going around the LV2 save, so a test can compare the two routes.
juce::MemoryBlock processorState (lv2::PluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getProcessor().getStateInformation (block);
    return block;
}
} // namespace

TEST (Lv2State, SavesTheProcessorsBlockAndRestoresIt)
{
    TestHost host;
    Lv2Instance a (host);
    // All four values differ from the instance's defaults (0, 0, 2 and 1), so a restore that did
    // nothing could not pass.
    a.controls[lv2::port::input] = 6.5f;
    a.controls[lv2::port::output] = -3.25f;
    a.controls[lv2::port::oversampling] = 4.0f;
    a.controls[lv2::port::power] = 0.0f;
    // Port values become settings only in a run; without this the save would hold the defaults.
    a.run (64);

    StateStore store;
    ASSERT_EQ (a.save (store), LV2_STATE_SUCCESS);
    // The plug-in got its ids from this same map, so asking again gives the key it saved under.
    const auto key = host.urids.map (lv2::stateKeyUri);
    // Checked before the lookup below, which would quietly create an empty entry for a missing
    // key.
    ASSERT_EQ (store.values.count (key), 1u);
    const auto& saved = store.values[key];
    EXPECT_EQ (saved.type, host.urids.map (LV2_ATOM__Chunk));
    // Masked, so further flags would be accepted as long as these two are set.
    EXPECT_EQ (saved.flags & (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE), (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

    // The very block the processor saves for these settings.
    auto reference = std::make_unique<TavoSchematicPluginAudioProcessor>();
    setPlain (*reference, "input", 6.5f);
    setPlain (*reference, "output", -3.25f);
    setPlain (*reference, "oversampling", 4.0f);
    setPlain (*reference, "power", 0.0f);
    juce::MemoryBlock expected;
    reference->getStateInformation (expected);
    EXPECT_EQ (juce::MemoryBlock (saved.bytes.data(), saved.bytes.size()), expected);

    // Restored into an instance whose host still sends its default port values: the state
    // holds until the host moves a port.
    Lv2Instance b (host);
    // The instance takes in its default port values before the restore, so from then on the ports
    // count as unmoved.
    b.run (64);
    ASSERT_EQ (b.restore (store), LV2_STATE_SUCCESS);
    // The ports still send 0, 0, 2 and 1 here. A wrapper that applied them in every block, and not
    // only on a change, would wipe out the restored state.
    for (int i = 0; i < 3; ++i)
        b.run (64);
    EXPECT_EQ (b.live (0), 6.5f);
    EXPECT_EQ (b.live (1), -3.25f);
    EXPECT_EQ (b.live (2), 4.0f);
    EXPECT_EQ (b.live (3), 0.0f);
    // Follows the restored choice 4, although the oversampling port still says 2.
    EXPECT_EQ (b.controls[lv2::port::latency], (float) TavoSchematicPluginAudioProcessor::latencyForIndex (4));
    EXPECT_EQ (processorState (b.plugin()), expected);

    // The port last sent 0, so this counts as a move and takes over that one setting.
    b.controls[lv2::port::output] = 2.0f;
    b.run (64);
    EXPECT_EQ (b.live (1), 2.0f);
    EXPECT_EQ (b.live (0), 6.5f);

    // Saving again gives the new value, loading the old state again gives the old one back.
    StateStore again;
    ASSERT_EQ (b.save (again), LV2_STATE_SUCCESS);
    EXPECT_NE (again.values[key].bytes, saved.bytes);
    // The output port still holds the 2.0 from its last move, and the restored -3.25 has to win
    // over it.
    ASSERT_EQ (b.restore (store), LV2_STATE_SUCCESS);
    b.run (64);
    EXPECT_EQ (b.live (1), -3.25f);
}

TEST (Lv2State, RestoresWhatTheEarlierBundlesSaved)
{
    // Those bundles kept the processor's block as JUCE's base64 text under their own key.
    auto old = std::make_unique<TavoSchematicPluginAudioProcessor>();
    setPlain (*old, "input", -7.0f);
    setPlain (*old, "output", 4.5f);
    setPlain (*old, "oversampling", 0.0f);
    setPlain (*old, "power", 1.0f);
    juce::MemoryBlock block;
    old->getStateInformation (block);
    const auto text = block.toBase64Encoding();

    TestHost host;
    StateStore store;
    auto& value = store.values[host.urids.map (lv2::legacyStateKeyUri)];
    // The extra byte takes in the terminating zero, which an LV2 string counts in its size and
    // getNumBytesAsUTF8() leaves out.
    value.bytes.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
    value.type = host.urids.map (LV2_ATOM__String);

    Lv2Instance instance (host);
    // The store has no entry under the current key, so this succeeds only if restore also looks
    // under the earlier one.
    ASSERT_EQ (instance.restore (store), LV2_STATE_SUCCESS);
    instance.run (64);
    EXPECT_EQ (instance.live (0), -7.0f);
    EXPECT_EQ (instance.live (1), 4.5f);
    EXPECT_EQ (instance.live (2), 0.0f);
    EXPECT_EQ (processorState (instance.plugin()), block);

    // Their factory preset was a program number: it puts the defaults back.
    StateStore preset;
    auto& program = preset.values[host.urids.map (lv2::legacyProgramKeyUri)];
    const int32_t zero = 0;
    // The four bytes of an int32, matching the Int type given below.
    program.bytes.assign ((const char*) &zero, (const char*) &zero + 4);
    program.type = host.urids.map (LV2_ATOM__Int);
    // Restored into the same instance, which still holds -7, 4.5 and 0, so a return to the
    // defaults is a visible change for those three settings.
    ASSERT_EQ (instance.restore (preset), LV2_STATE_SUCCESS);
    instance.run (64);
    EXPECT_EQ (instance.live (0), 0.0f);
    EXPECT_EQ (instance.live (1), 0.0f);
    EXPECT_EQ (instance.live (2), 2.0f);
    EXPECT_EQ (instance.live (3), 1.0f);
}

TEST (Lv2State, UnusableStatesChangeNothing)
{
    TestHost host;
    Lv2Instance instance (host);
    // A value other than the default, checked once at the end after all three restores.
    instance.controls[lv2::port::input] = 5.0f;
    instance.run (64);

    StateStore empty;
    EXPECT_EQ (instance.restore (empty), LV2_STATE_ERR_NO_PROPERTY);

    StateStore wrongType;
    // The right key with the wrong type, so the type check is what refuses it.
    auto& v = wrongType.values[host.urids.map (lv2::stateKeyUri)];
    v.bytes = { 'x', 'y' };
    v.type = host.urids.map (LV2_ATOM__String);
    EXPECT_EQ (instance.restore (wrongType), LV2_STATE_ERR_BAD_TYPE);

    StateStore garbage;
    auto& g = garbage.values[host.urids.map (lv2::stateKeyUri)];
    g.bytes = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    g.type = host.urids.map (LV2_ATOM__Chunk);
    EXPECT_EQ (instance.restore (garbage), LV2_STATE_SUCCESS); // accepted, and ignored as the processor ignores it
    // Gives a state that was wrongly taken over the chance to reach the live values before they
    // are checked.
    instance.run (64);
    EXPECT_EQ (instance.live (0), 5.0f);
}
