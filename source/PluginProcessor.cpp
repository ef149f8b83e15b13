// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "state/StateXmlCheck.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
const juce::String productName { "Tavo Kesto" };
const juce::String factoryProgramName { "Vazavor Ezered Azur" };

juce::String decibelText (float value, int /*maximumLength*/)
{
    return juce::String (value, 1) + " dB";
}

// Largest magnitude of a channel. A NaN or infinite sample counts as silence, so a single
// bad sample from an upstream plug-in cannot pin a meter at infinity.
float finitePeak (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        if (std::isfinite (s))
            peak = std::max (peak, std::abs (s));
    }
    return peak;
}

void replaceNonFiniteWithSilence (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

void keepWithinChainRange (float* samples, size_t numSamples) noexcept
{
    // +80 dBFS: far beyond any real signal, yet small enough that the coupling filters
    // forget an overload within a fraction of a second.
    constexpr float limit = 1.0e4f;
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        samples[i] = std::isfinite (s) ? juce::jlimit (-limit, limit, s) : 0.0f;
    }
}

float readFloat (const std::atomic<float>* source, float fallback) noexcept
{
    return source != nullptr ? source->load() : fallback;
}

int readIndex (const std::atomic<float>* source, int fallback) noexcept
{
    return source != nullptr ? juce::roundToInt (source->load()) : fallback;
}

bool readSwitch (const std::atomic<float>* source, bool fallback) noexcept
{
    return source != nullptr ? source->load() >= 0.5f : fallback;
}
} // namespace

TavoSchematicPluginAudioProcessor::TavoSchematicPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // The equaliser network has eleven controls that this product does not publish. Their
    // sources stay null and the signal path runs them at fixed values.
    inputParam = parameterState.getRawParameterValue ("input");
    lowBoostParam = parameterState.getRawParameterValue ("low_boost");
    lowAttenParam = parameterState.getRawParameterValue ("low_atten");
    lowFreqParam = parameterState.getRawParameterValue ("low_freq");
    highBoostParam = parameterState.getRawParameterValue ("high_boost");
    bandwidthParam = parameterState.getRawParameterValue ("bandwidth");
    highQParam = parameterState.getRawParameterValue ("high_q");
    highFreqParam = parameterState.getRawParameterValue ("high_freq");
    highAttenParam = parameterState.getRawParameterValue ("high_atten");
    highAttenFreqParam = parameterState.getRawParameterValue ("high_atten_freq");
    highAttenSlopeParam = parameterState.getRawParameterValue ("high_atten_slope");
    outputParam = parameterState.getRawParameterValue ("output");
    lfExtensionParam = parameterState.getRawParameterValue ("lf_extension");
    oversamplingParam = parameterState.getRawParameterValue ("oversampling");
    powerParam = parameterState.getRawParameterValue ("power");

    // Hosts ask for the latency before preparing (some only then): give the default
    // choice's from the start.
    processingLatency = latencyForIndex (wantedOversamplingIndex());
    setLatencySamples (processingLatency);
}

TavoSchematicPluginAudioProcessor::~TavoSchematicPluginAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TavoSchematicPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "input", 1 }, "Input", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.01f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (decibelText)));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "output", 1 }, "Output", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.01f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (decibelText)));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "oversampling", 1 }, "Oversampling",
        juce::StringArray { "OFF", "2x", "4x", "8x", "16x" }, 2));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "power", 1 }, "Power", true));

    return layout;
}

const juce::String TavoSchematicPluginAudioProcessor::getName() const { return productName; }

double TavoSchematicPluginAudioProcessor::getTailLengthSeconds() const { return 0.15; }
bool TavoSchematicPluginAudioProcessor::acceptsMidi() const { return false; }
bool TavoSchematicPluginAudioProcessor::producesMidi() const { return false; }
bool TavoSchematicPluginAudioProcessor::isMidiEffect() const { return false; }

bool TavoSchematicPluginAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TavoSchematicPluginAudioProcessor::createEditor()
{
    return new TavoSchematicPluginAudioProcessorEditor (*this);
}

bool TavoSchematicPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
// Programs: one factory preset, which is the plug-in's reset.

int TavoSchematicPluginAudioProcessor::getNumPrograms() { return 1; }
int TavoSchematicPluginAudioProcessor::getCurrentProgram() { return currentProgram; }

void TavoSchematicPluginAudioProcessor::setCurrentProgram (int)
{
    currentProgram = 0;

    // Through the parameter objects with gestures, so the host records it like a user
    // moving the four controls back to their defaults.
    for (const auto* id : { "input", "output", "oversampling", "power" })
    {
        if (auto* parameter = parameterState.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
    }

    trimsJumpPending.store (true, std::memory_order_release);
    reportLatencyOfWantedChoice();
}

const juce::String TavoSchematicPluginAudioProcessor::getProgramName (int index)
{
    return index == 0 ? factoryProgramName : juce::String();
}

void TavoSchematicPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// Saved state: the parameter tree as JUCE's binary XML block.

namespace
{
// Attributes of the saved state's root element, outside the parameter tree: the tree is shared
// with the host's saving thread under the parameter state's own lock, which the window cannot
// take. Written only once the window has been resized, so a state saved before is unchanged.
const juce::Identifier editorWidthAttribute { "editorWidth" };
const juce::Identifier editorHeightAttribute { "editorHeight" };
constexpr int largestRememberedSide = 16384; // the editor fits whatever is kept to its own limits
} // namespace

juce::Point<int> TavoSchematicPluginAudioProcessor::getRememberedEditorSize() const noexcept
{
    const auto packed = rememberedEditorSize.load (std::memory_order_relaxed);
    return { (int) (packed >> 16), (int) (packed & 0xffff) };
}

void TavoSchematicPluginAudioProcessor::rememberEditorSize (int width, int height) noexcept
{
    if (width > 0 && height > 0 && width <= largestRememberedSide && height <= largestRememberedSide)
        rememberedEditorSize.store (((uint32_t) width << 16) | (uint32_t) height, std::memory_order_relaxed);
}

void TavoSchematicPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameterState.copyState();

    if (const auto xml = state.createXml())
    {
        if (const auto size = getRememberedEditorSize(); size.x > 0)
        {
            xml->setAttribute (editorWidthAttribute, size.x);
            xml->setAttribute (editorHeightAttribute, size.y);
        }
        copyXmlToBinary (*xml, destData);
    }
}

void TavoSchematicPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block is JUCE's binary XML format: magic number, text length, UTF-8 text and a
    // terminating zero. Anything unusable leaves the current settings alone.
    constexpr uint32_t xmlMagic = 0x21324356;
    if (data == nullptr || sizeInBytes < 9)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return;

    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    // A length larger than the block only means the host cut it short: use what is there.
    const int available = std::min (sizeInBytes - 8, (int) length);
    const char* text = bytes + 8;

    // JUCE's XML parser can read past its buffer, loop forever or run out of stack on
    // hostile text (found by fuzzing). Only text of the shape a saved state has reaches it.
    if (! tavo::isAcceptableStateXml (text, (size_t) available))
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, available));
    if (xml != nullptr && tavo::prepareStateTree (*xml))
    {
        // The window's size is ours, not a parameter's: taken out before the tree is replaced.
        // A state without one (saved before the window was ever resized, or by an older
        // version) leaves the size the window has now.
        if (xml->hasAttribute (editorWidthAttribute) || xml->hasAttribute (editorHeightAttribute))
        {
            const auto width = xml->getStringAttribute (editorWidthAttribute);
            const auto height = xml->getStringAttribute (editorHeightAttribute);
            if (width.containsOnly ("0123456789") && height.containsOnly ("0123456789")
                && width.length() <= 5 && height.length() <= 5)
                rememberEditorSize (width.getIntValue(), height.getIntValue());
            xml->removeAttribute (editorWidthAttribute);
            xml->removeAttribute (editorHeightAttribute);
        }

        parameterState.replaceState (juce::ValueTree::fromXml (*xml));

        // Loaded trims apply at once at the next block rather than gliding from the old ones.
        trimsJumpPending.store (true, std::memory_order_release);

        // A loaded choice takes effect at the next block, but the host can re-align the
        // other tracks now.
        reportLatencyOfWantedChoice();
    }
}

//==============================================================================
// Oversampling

int TavoSchematicPluginAudioProcessor::oversamplingFactorForIndex (int index) noexcept
{
    return 1 << juce::jlimit (1, 4, index);
}

void TavoSchematicPluginAudioProcessor::addOversamplingStage (juce::dsp::Oversampling<float>& oversampler, int stage)
{
    using Oversampling = juce::dsp::Oversampling<float>;

    if (stage == 0)
    {
        // The first stage sits next to the host rate and carries the steepest filters. Its
        // down-sampling transition width is the float one step above 0.042; saved projects
        // were measured with exactly that filter, so keep the literal bit pattern.
        const float firstStageDownWidth = std::nextafter (0.042f, 1.0f);
        oversampler.addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                          0.033f, -120.0f, firstStageDownWidth, -112.0f);
        return;
    }

    // Later stages run at ever higher rates where the images fall far outside the audio
    // band, so each one relaxes the attenuation by 8 dB.
    oversampler.addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                      0.051f, (float) (8 * stage - 120), 0.063f, (float) (8 * stage - 112));
}

std::unique_ptr<juce::dsp::Oversampling<float>>
    TavoSchematicPluginAudioProcessor::createOversamplerForIndex (int index, size_t numChannels)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (numChannels);
    oversampler->clearOversamplingStages();
    oversampler->setUsingIntegerLatency (true);

    // "OFF" and 2x have the one first stage; each further slot adds one.
    const int numStages = std::max (1, index);
    for (int stage = 0; stage < numStages; ++stage)
        addOversamplingStage (*oversampler, stage);

    return oversampler;
}

const tube::HalfBandDesign* TavoSchematicPluginAudioProcessor::engineDesignForIndex (int index)
{
    static const auto designs = [] {
        std::array<tube::HalfBandDesign, numOversamplingChoices> d;
        for (int slot = 0; slot < numOversamplingChoices; ++slot)
        {
            // "OFF" and 2x have the one first stage; each further slot adds one.
            std::vector<tube::HalfBandStageFilters> stages;
            for (int stage = 0; stage < std::max (1, slot); ++stage)
                stages.push_back (tube::halfBandStage (stage));
            d[(size_t) slot] = tube::designHalfBandCascade (stages);
        }
        return d;
    }();
    return &designs[(size_t) juce::jlimit (0, numOversamplingChoices - 1, index)];
}

int TavoSchematicPluginAudioProcessor::latencyForIndex (int index)
{
    // The filters alone set it (a whole number of host samples), whatever the rate.
    return (int) engineDesignForIndex (index)->latency;
}

int TavoSchematicPluginAudioProcessor::wantedOversamplingIndex() const noexcept
{
    return oversamplingParam != nullptr
               ? juce::jlimit (0, numOversamplingChoices - 1, juce::roundToInt (oversamplingParam->load()))
               : 2;
}

juce::dsp::Oversampling<float>* TavoSchematicPluginAudioProcessor::currentOversampler() const noexcept
{
    return oversamplers[(size_t) juce::jlimit (0, numOversamplingChoices - 1, (int) currentOversamplingIndex)].get();
}

tube::HalfBandOversampler* TavoSchematicPluginAudioProcessor::currentEngine() noexcept
{
    const auto slot = (size_t) juce::jlimit (0, numOversamplingChoices - 1, (int) currentOversamplingIndex);
    return engineReady[slot] && ! useJuceOversamplers ? &engines[slot] : nullptr;
}

void TavoSchematicPluginAudioProcessor::resetOversampler (int slot) noexcept
{
    if (! juce::isPositiveAndBelow (slot, numOversamplingChoices))
        return;
    if (auto* oversampler = oversamplers[(size_t) slot].get())
        oversampler->reset();
    if (engineReady[(size_t) slot])
        engines[(size_t) slot].reset();
}

bool TavoSchematicPluginAudioProcessor::tryReportLatency (int samples) noexcept
{
    if (latencyReportBusy.test_and_set (std::memory_order_acquire))
        return false;

    setLatencySamples (samples);
    latencyReportBusy.clear (std::memory_order_release);
    return true;
}

void TavoSchematicPluginAudioProcessor::reportLatencyOfWantedChoice()
{
    // Not the audio thread: waiting a moment for it is fine. The choice is read while the
    // flag is held, so a report never overwrites a newer one with an older choice.
    while (latencyReportBusy.test_and_set (std::memory_order_acquire))
        std::this_thread::yield();

    setLatencySamples (latencyForIndex (wantedOversamplingIndex()));
    latencyReportBusy.clear (std::memory_order_release);
}

void TavoSchematicPluginAudioProcessor::updateOversamplingChoice()
{
    const int wanted = wantedOversamplingIndex();

    if (wanted != currentOversamplingIndex)
    {
        currentOversamplingIndex = wanted;

        // Before the first prepareToPlay no oversampler exists yet; nothing can run then.
        if (oversamplers[(size_t) wanted] != nullptr)
        {
            resetOversampler (wanted);
            processingLatency = latencyForIndex (wanted);
            latencyReportPending = true;
        }

        const double modelRate = currentSampleRate * (double) oversamplingFactorForIndex (wanted);
        for (auto& model : channelModels)
            model.prepare (modelRate);
        modelsNeedSettling = true;
        configuredChannels = 0;
    }

    if (latencyReportPending && tryReportLatency (processingLatency))
        latencyReportPending = false;
}

//==============================================================================
// Host lifecycle

void TavoSchematicPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    maxBlockSize = std::max (1, samplesPerBlock);
    numProcessingChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()) >= 2 ? 2u : 1u;

    for (int slot = 0; slot < numOversamplingChoices; ++slot)
    {
        oversamplers[(size_t) slot] = createOversamplerForIndex (slot, (size_t) numProcessingChannels);
        oversamplers[(size_t) slot]->initProcessing ((size_t) maxBlockSize);

        const auto* design = engineDesignForIndex (slot);
        engineReady[(size_t) slot] = design != nullptr;
        if (design != nullptr)
            engines[(size_t) slot].prepare (design->stages, design->fractionalDelay, design->allpassCoefficient,
                                            (int) numProcessingChannels, maxBlockSize);
    }

    currentOversamplingIndex = -1;
    configuredChannels = 0;

    dryBuffer.setSize ((int) numProcessingChannels, maxBlockSize, false, false, true);
    primingBuffer.setSize ((int) numProcessingChannels, maxBlockSize, false, false, true);

    // Room for the longest latency of any slot, and for the input history a restart
    // primes the filters with (twice the latency covers both filters' spans).
    int longestLatency = 0;
    for (int slot = 0; slot < numOversamplingChoices; ++slot)
        longestLatency = std::max (longestLatency, latencyForIndex (slot));
    dryDelay.prepare ((int) numProcessingChannels, longestLatency, 2 * longestLatency);

    powerGain = powerTarget = readSwitch (powerParam, true) ? 1.0f : 0.0f;
    powerRampRemaining = 0;
    restartPending = false;
    hostBypassed = false;

    updateOversamplingChoice();

    // Start at rest for the settings the first block will bring.
    const auto settings = readChannelSettings();
    for (auto& model : channelModels)
    {
        model.configure (settings);
        model.reset();
    }

    // The host may still move the controls before the first block: that block then settles the
    // models again for its own settings, at once, without a glide.
    modelsNeedSettling = true;
    trimsJumpPending.store (true, std::memory_order_release);
}

void TavoSchematicPluginAudioProcessor::releaseResources()
{
    for (int slot = 0; slot < numOversamplingChoices; ++slot)
        resetOversampler (slot);

    for (auto& model : channelModels)
        model.reset();
    modelsNeedSettling = true;
    configuredChannels = 0;
    trimsJumpPending.store (true, std::memory_order_release);

    dryDelay.reset();
}

//==============================================================================
// Block pipeline

tube::ChannelSettings TavoSchematicPluginAudioProcessor::readChannelSettings() const noexcept
{
    tube::ChannelSettings settings;
    settings.inputDb = inputParam->load();
    settings.lowBoost = readFloat (lowBoostParam, 0.0f);
    settings.lowAtten = readFloat (lowAttenParam, 0.0f);
    settings.lowFreqIndex = readIndex (lowFreqParam, 2);
    settings.highBoost = readFloat (highBoostParam, 0.0f);
    settings.bandwidth = readFloat (bandwidthParam, 5.0f);
    settings.highQ = readFloat (highQParam, 1.0f);
    settings.highFreqIndex = readIndex (highFreqParam, 3);
    settings.highAtten = readFloat (highAttenParam, 0.0f);
    settings.highAttenFreqIndex = readIndex (highAttenFreqParam, 1);
    settings.highAttenSlopeIndex = readIndex (highAttenSlopeParam, 0);
    settings.outputDb = outputParam->load();
    settings.lfExtension = readSwitch (lfExtensionParam, false);
    return settings;
}

void TavoSchematicPluginAudioProcessor::updateLevels (float inL, float inR, float outL, float outR) noexcept
{
    // One writer (this thread), so load-compute-store is safe; the editor only loads. The four
    // values are independent and nothing else is published with them, so relaxed order is
    // enough (a sequentially consistent store is a locked instruction, every block).
    const auto smooth = [] (std::atomic<float>& level, float peak) noexcept
    { level.store (0.8f * level.load (std::memory_order_relaxed) + 0.2f * peak, std::memory_order_relaxed); };
    smooth (inputLevelLeft, inL);
    smooth (inputLevelRight, inR);
    smooth (outputLevelLeft, outL);
    smooth (outputLevelRight, outR);
}

void TavoSchematicPluginAudioProcessor::runChain (float* const* oversampled, int numChannels, int numSamples) noexcept
{
    // Near full-scale float input can overflow the up-sampling filters to infinity,
    // and an infinity in a recursive filter turns into NaN for good. Keep the chain's
    // input finite; ordinary signals are far inside the limit and pass untouched.
    for (int ch = 0; ch < numChannels; ++ch)
        keepWithinChainRange (oversampled[ch], (size_t) numSamples);

    // Both channels' chains run together in one kernel, which gives exactly what
    // ChannelModel::processSample would, sample by sample, channel 0 then 1.
    float* channelData[2] = { oversampled[0], numChannels > 1 ? oversampled[1] : nullptr };
    tube::ChannelModel* models[2] = { &channelModels[0], &channelModels[1] };
    tube::processChannelBlock (models, channelData, numChannels, numSamples);
}

void TavoSchematicPluginAudioProcessor::processOversampled (float* const* channels, int numChannels, int numSamples)
{
    auto* oversampler = currentOversampler();
    if (oversampler == nullptr)
        return;

    // The oversampler only has buffers for the block size announced to prepareToPlay. A
    // longer host block goes through in consecutive chunks of at most that size, which gives
    // the same samples as one long block would: every state carries over between chunks.
    const int chunkSize = std::max (1, (int) maxBlockSize);
    const int wrappedChannels = std::min (numChannels, (int) numProcessingChannels);
    auto* engine = currentEngine();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);

        if (engine != nullptr)
        {
            float* chunk[2] = { channels[0] + start, wrappedChannels > 1 ? channels[1] + start : nullptr };
            engine->processUp (chunk, wrappedChannels, length);
            float* oversampled[2] = { engine->getOversampled (0), wrappedChannels > 1 ? engine->getOversampled (1) : nullptr };
            runChain (oversampled, wrappedChannels, length * engine->getFactor());
            engine->processDown (chunk, wrappedChannels, length);
            continue;
        }

        auto block = juce::dsp::AudioBlock<float> (channels, (size_t) wrappedChannels, (size_t) start, (size_t) length);
        auto upsampled = oversampler->processSamplesUp (block);
        if (upsampled.getNumSamples() > 0)
        {
            float* oversampled[2] = { upsampled.getChannelPointer (0),
                                      wrappedChannels > 1 ? upsampled.getChannelPointer (1) : nullptr };
            runChain (oversampled, wrappedChannels, (int) upsampled.getNumSamples());
        }
        oversampler->processSamplesDown (block);
    }
}

void TavoSchematicPluginAudioProcessor::primeSignalPath (int numChannels)
{
    // Coming back from full bypass the filters start empty, and for the first latency's worth
    // of samples the processed side of the crossfade would be missing most of its signal: a
    // dip. The dry line still holds the input that came before this block, so run that
    // through first (the output is thrown away) and the processed signal is whole from its
    // first sample.
    const int historyLength = std::min (2 * processingLatency, 2 * dryDelay.getMaxDelay());
    const int chunkSize = std::min (primingBuffer.getNumSamples(), (int) maxBlockSize);
    const int channels = std::min ({ numChannels, primingBuffer.getNumChannels(), dryDelay.getNumChannels() });
    if (historyLength <= 0 || chunkSize <= 0 || channels <= 0)
        return;

    for (int done = 0; done < historyLength; done += chunkSize)
    {
        const int length = std::min (chunkSize, historyLength - done);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* data = primingBuffer.getWritePointer (ch);
            dryDelay.readHistory (ch, historyLength - done, data, length);
            replaceNonFiniteWithSilence (data, length);
        }
        processOversampled (primingBuffer.getArrayOfWritePointers(), channels, length);
    }
}

TavoSchematicPluginAudioProcessor::BlockStart TavoSchematicPluginAudioProcessor::beginBlock (juce::AudioBuffer<float>& buffer)
{
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    for (int ch = totalIn; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    BlockStart start;
    const int n = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return start;

    start.inputPeakLeft = finitePeak (buffer.getReadPointer (0), numSamples);
    start.inputPeakRight = n > 1 ? finitePeak (buffer.getReadPointer (1), numSamples) : start.inputPeakLeft;
    start.channels = std::min (n, 2);
    return start;
}

void TavoSchematicPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The slot, and with it the latency and the dry delay, follow the choice here too.
    updateOversamplingChoice();
    hostBypassed = true;

    const auto start = beginBlock (buffer);
    if (start.channels <= 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    dryDelay.process (channels, channels, start.channels, buffer.getNumSamples(), processingLatency);
    updateLevels (start.inputPeakLeft, start.inputPeakRight, start.inputPeakLeft, start.inputPeakRight);
}

void TavoSchematicPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    updateOversamplingChoice();

    const auto start = beginBlock (buffer);
    const int c = start.channels;
    const int numSamples = buffer.getNumSamples();
    if (c <= 0)
        return;

    // Back from the host's bypass: the filters missed what the host played meanwhile. Come
    // back the way the power switch does, from the dry signal with a fresh, primed path.
    if (hostBypassed)
    {
        hostBypassed = false;
        powerGain = 0.0f;
        powerTarget = 0.0f;
        powerRampRemaining = 0;
    }

    // Power switch: an 18 ms linear crossfade to and from the input, delayed to line up.
    const float powerValue = readSwitch (powerParam, true) ? 1.0f : 0.0f;
    if (std::abs (powerValue - powerTarget) > 0.001f)
    {
        powerTarget = powerValue;
        powerRampRemaining = std::max (1, juce::roundToInt (powerRampSeconds * currentSampleRate));

        // Coming back from full bypass: the filters hold whatever was in them when the
        // processing stopped, so start again from rest.
        if (powerValue > powerGain && powerGain <= 0.001f)
            restartPending = true;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (powerTarget <= 0.0f && powerGain <= 0.0f && powerRampRemaining <= 0)
    {
        dryDelay.process (channels, channels, c, numSamples, processingLatency);
        updateLevels (start.inputPeakLeft, start.inputPeakRight, start.inputPeakLeft, start.inputPeakRight);
        return;
    }

    // The controls are read once per block, but a change of the trims glides across the block,
    // sample by sample at the oversampled rate, and lands at its end: a step at every block
    // would modulate the signal at the block rate (zipper noise under automation). After a
    // restart, a new slot, a preparation or a loaded state there is nothing to glide from.
    // (The flag is read before it is cleared: a read-modify-write at every block costs more
    // than the rest of the bookkeeping, and it is set only on a load or a preparation.)
    const bool jumpAsked = trimsJumpPending.load (std::memory_order_acquire)
                           && trimsJumpPending.exchange (false, std::memory_order_acq_rel);
    const bool trimsJump = jumpAsked || restartPending || modelsNeedSettling;
    const auto glideSamples = (int64_t) numSamples * oversamplingFactorForIndex (currentOversamplingIndex);
    const auto trimGlide = trimsJump ? 0 : (int32_t) std::min<int64_t> (glideSamples, tube::maxTrimGlideSamples);

    // Both channels have the same settings: the second takes the trims' dependents the first
    // worked out. With the settings of the last block and no glide running, the design step
    // would change nothing (every part of it keeps what the same inputs gave): skipped.
    // When only the trims move and the two models' glides stand alike (as they do, configured
    // together since they were prepared), the second model's design step gives exactly what the
    // first one's gives: it takes the first's settings and glide.
    const auto settings = readChannelSettings();
    const bool networkUnchanged = configuredChannels == c && tube::sameNetworkSettings (settings, configuredSettings);
    const bool trimsUnchanged = tube::sameTrims (settings, configuredSettings);
    auto& first = channelModels[0];
    auto& second = channelModels[1];
    const bool unchanged = networkUnchanged && trimsUnchanged && trimGlide > 0 && first.trims.remaining <= 0
                           && (c < 2 || second.trims.remaining <= 0);
    if (! unchanged)
    {
        const bool lockstep = c == 2 && networkUnchanged && std::memcmp (&first.trims, &second.trims, sizeof (first.trims)) == 0;
        first.configure (settings, trimGlide);
        if (lockstep)
        {
            second.settings = first.settings;
            second.trims = first.trims;
        }
        else if (c > 1)
        {
            second.configure (settings, trimGlide, first.trims.to);
        }
        configuredSettings = settings;
        configuredChannels = c;
    }

    if (restartPending)
    {
        resetOversampler (currentOversamplingIndex);
        for (auto& model : channelModels)
            model.reset();
        primeSignalPath (c);
        restartPending = false;
        modelsNeedSettling = false;
    }
    else if (modelsNeedSettling)
    {
        // Reset earlier in this block (a new slot), before this block's settings were known.
        for (auto& model : channelModels)
            model.reset();
        modelsNeedSettling = false;
    }

    if (dryBuffer.getNumChannels() != c || dryBuffer.getNumSamples() != numSamples)
        dryBuffer.setSize (c, numSamples, false, false, true);

    dryDelay.process (channels, dryBuffer.getArrayOfWritePointers(), c, numSamples, processingLatency);

    // A NaN or infinity would stay in the recursive filters until the next reset and
    // silence the plug-in; treat it as silence, both wet and dry.
    for (int ch = 0; ch < c; ++ch)
    {
        replaceNonFiniteWithSilence (dryBuffer.getWritePointer (ch), numSamples);
        replaceNonFiniteWithSilence (channels[ch], numSamples);
    }

    processOversampled (channels, c, numSamples);

    if (powerGain < 1.0f || powerTarget < 1.0f || powerRampRemaining > 0)
    {
        float* wet[2] = { channels[0], c > 1 ? channels[1] : nullptr };
        const float* dry[2] = { dryBuffer.getReadPointer (0), c > 1 ? dryBuffer.getReadPointer (1) : nullptr };

        for (int i = 0; i < numSamples; ++i)
        {
            if (powerRampRemaining > 0)
            {
                powerGain += (powerTarget - powerGain) * (1.0f / (float) powerRampRemaining);
                --powerRampRemaining;
            }
            else
            {
                powerGain = powerTarget;
            }

            const float mix = juce::jlimit (0.0f, 1.0f, powerGain);
            for (int ch = 0; ch < c; ++ch)
                wet[ch][i] = dry[ch][i] + (wet[ch][i] - dry[ch][i]) * mix;
        }

        if (powerRampRemaining <= 0)
            powerGain = powerTarget;
    }

    const float outputPeakLeft = finitePeak (channels[0], numSamples);
    const float outputPeakRight = c > 1 ? finitePeak (channels[1], numSamples) : outputPeakLeft;

    updateLevels (start.inputPeakLeft, start.inputPeakRight, outputPeakLeft, outputPeakRight);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavoSchematicPluginAudioProcessor();
}
