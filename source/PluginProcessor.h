#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/ChannelModel.h"

// The processor the host creates: parameters, saved state, the five oversamplers and the
// block pipeline that runs both channel models inside the selected oversampler.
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

    // Oversampling factor of a slot: "OFF" shares the single 2x stage of "2x".
    static int oversamplingFactorForIndex (int index) noexcept;

    static constexpr int numOversamplingChoices = 5;
    static constexpr double powerRampSeconds = 0.018;

    juce::AudioProcessorValueTreeState parameterState;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplingChoices> oversamplers;
    int32_t currentOversamplingIndex = 2;
    uint64_t numProcessingChannels = 2;
    double currentSampleRate = 44100.0;
    int32_t maxBlockSize = 512;
    std::array<tube::ChannelModel, 2> channelModels;
    juce::AudioBuffer<float> dryBuffer;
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

private:
    // Control values of the current block, read once from the parameter sources.
    tube::ChannelSettings readChannelSettings() const noexcept;
    juce::dsp::Oversampling<float>* currentOversampler() const noexcept;
    void processOversampled (juce::AudioBuffer<float>& buffer, int numChannels, int numProcessed);
    void updateLevels (float inL, float inR, float outL, float outR) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoSchematicPluginAudioProcessor)
};
