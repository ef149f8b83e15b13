// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/ChannelModel.h"
#include "dsp/DryDelay.h"
#include "dsp/HalfBandDesign.h"
#include "dsp/HalfBandOversampler.h"

// The processor the host creates: parameters, saved state, the five oversamplers and the
// block pipeline that runs both channel models inside the selected oversampler.
//
// The oversamplers are JUCE's; they define the filters, the latency and the reference
// behaviour. The audio runs through an engine of our own (dsp/HalfBandOversampler.h) that
// applies the very filters measured from them, several times faster and with the same
// bits; the JUCE objects stay prepared as the yardstick the tests hold it against.
class TavoSchematicPluginAudioProcessor : public juce::AudioProcessor
{
public:
    TavoSchematicPluginAudioProcessor();
    ~TavoSchematicPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The host's bypass: the input, delayed by the reported latency, so a bypassed track
    // stays aligned with the others the host has delayed by that much.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void updateOversamplingChoice();
    static std::unique_ptr<juce::dsp::Oversampling<float>> createOversamplerForIndex (int index, size_t numChannels);

    // Stage `stage` (0 next to the host rate) of every slot's oversampler, added to one.
    static void addOversamplingStage (juce::dsp::Oversampling<float>& oversampler, int stage);

    // What the engine runs for a slot: the filters and delay of createOversamplerForIndex,
    // from the tables (dsp/HalfBandDesign.h), so the same bits on every platform. Worked
    // out once per process; never null.
    static const tube::HalfBandDesign* engineDesignForIndex (int index);

    // Oversampling factor of a slot: "OFF" shares the single 2x stage of "2x".
    static int oversamplingFactorForIndex (int index) noexcept;

    // Latency of a slot in host samples. It depends on the filters alone, not on the rate or
    // the channels, so it is known before any preparation (worked out once per process).
    static int latencyForIndex (int index);

    static constexpr int numOversamplingChoices = 5;
    static constexpr double powerRampSeconds = 0.018;

    juce::AudioProcessorValueTreeState parameterState;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplingChoices> oversamplers;
    std::array<tube::HalfBandOversampler, numOversamplingChoices> engines;
    std::array<bool, numOversamplingChoices> engineReady {};
    // Tests set this (before prepareToPlay) to run the audio through JUCE's oversamplers.
    bool useJuceOversamplers = false;
    // The engine the selected slot runs in, or null where JUCE's oversampler runs it.
    tube::HalfBandOversampler* currentEngine() noexcept;
    int32_t currentOversamplingIndex = 2;
    uint64_t numProcessingChannels = 2;
    double currentSampleRate = 44100.0;
    int32_t maxBlockSize = 512;
    std::array<tube::ChannelModel, 2> channelModels;
    juce::AudioBuffer<float> dryBuffer;
    tavo::DryDelay dryDelay;             // the input, delayed by processingLatency for dryBuffer
    int32_t processingLatency = 0;       // latency of the slot in use, in host samples
    float powerGain = 1.0f;
    float powerTarget = 1.0f;
    int32_t powerRampRemaining = 0;
    int32_t currentProgram = 0;

    std::atomic<float>* inputParam = nullptr;
    std::atomic<float>* lowBoostParam = nullptr;
    std::atomic<float>* lowAttenParam = nullptr;
    std::atomic<float>* lowFreqParam = nullptr;
    std::atomic<float>* highBoostParam = nullptr;
    std::atomic<float>* bandwidthParam = nullptr;
    std::atomic<float>* highQParam = nullptr;
    std::atomic<float>* highFreqParam = nullptr;
    std::atomic<float>* highAttenParam = nullptr;
    std::atomic<float>* highAttenFreqParam = nullptr;
    std::atomic<float>* highAttenSlopeParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* lfExtensionParam = nullptr;
    std::atomic<float>* oversamplingParam = nullptr;
    std::atomic<float>* powerParam = nullptr;

    std::atomic<float> inputLevelLeft { 0.0f };
    std::atomic<float> inputLevelRight { 0.0f };
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };

    // The window's size as the user last left it, in the editor's own units, or (0, 0) while it
    // has never been resized on screen. It is saved with the state, so a project reopens its
    // window as it was left; a host that restores its own window's size but never tells the
    // view (Ardour 7's VST3 windows) then shows the rack filling it, not in a corner.
    juce::Point<int> getRememberedEditorSize() const noexcept;
    void rememberEditorSize (int width, int height) noexcept;

private:
    // Width in the high half, height in the low; one word, so a reader never sees half a change.
    std::atomic<uint32_t> rememberedEditorSize { 0 };

    // Control values of the current block, read once from the parameter sources.
    tube::ChannelSettings readChannelSettings() const noexcept;
    int wantedOversamplingIndex() const noexcept;
    juce::dsp::Oversampling<float>* currentOversampler() const noexcept;
    void resetOversampler (int slot) noexcept;
    void processOversampled (float* const* channels, int numChannels, int numSamples);
    void runChain (float* const* oversampled, int numChannels, int numSamples) noexcept;
    void primeSignalPath (int numChannels);
    void updateLevels (float inL, float inR, float outL, float outR) noexcept;

    // Clears the outputs without an input and measures the input peaks; the channels to
    // process come back as 0 for an empty block.
    struct BlockStart
    {
        int channels = 0;
        float inputPeakLeft = 0.0f, inputPeakRight = 0.0f;
    };
    BlockStart beginBlock (juce::AudioBuffer<float>& buffer);

    // setLatencySamples is a plain write inside the framework, and two threads report the
    // latency: the audio thread when the slot changes, and the thread that loads a state or
    // the program, which tells the host at once. A flag keeps the two apart; the audio thread
    // never waits for it, it tries again at its next block.
    bool tryReportLatency (int samples) noexcept;
    void reportLatencyOfWantedChoice();
    std::atomic_flag latencyReportBusy = ATOMIC_FLAG_INIT;
    bool latencyReportPending = false;

    // The settings the models were last configured with, for channels: a block with the same
    // settings, while no glide of the trims runs, leaves the models as they are. Forgotten when
    // the models are prepared again.
    tube::ChannelSettings configuredSettings;
    int configuredChannels = 0; // 0: none yet

    // Audio-thread bookkeeping of the signal path's restarts.
    bool modelsNeedSettling = false; // models were reset with older settings: settle them again
    bool restartPending = false;     // coming back from full bypass: reset and prime before the block
    bool hostBypassed = false;       // the last block went through processBlockBypassed
    juce::AudioBuffer<float> primingBuffer;

    // Set when the next block's trims should apply at once instead of gliding: after a state or
    // program load (another thread), a preparation or a release.
    std::atomic<bool> trimsJumpPending { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoSchematicPluginAudioProcessor)
};
