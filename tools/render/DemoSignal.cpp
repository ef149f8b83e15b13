// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoSignal.h"

#include "JuceCompat.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavo::render
{
namespace
{
// Synthesises a six-second stereo piece and writes it to disk as a WAV file. writeDemoFile() calls
// makeDemoSignal(), which places drum, bass and chord events on a grid of sixteenth notes through
// a single Synth. Events are added into one shared buffer, so they may overlap, and the finished
// mix is scaled to a fixed peak and faded at the end. The drums draw from the same noise
// generator, so the order and length of the drum calls are part of the sound: moving one changes
// the noise of those after it.
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double secondsPerStep = 0.125; // sixteenth notes at 120 BPM
constexpr int stepsPerBar = 16;
constexpr int numBars = 3;
constexpr double lengthSeconds = numBars * stepsPerBar * secondsPerStep;

// Fixed-seed noise, identical on every machine (std:: distributions are not).
class Noise
{
public:
    // One xorshift step on 32 bits, where the shifts rely on unsigned wrap-around. The state is
    // then scaled to roughly -1..1: 0x80000000 gives 0.0 and 0xc0000000 gives 0.5.
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483648.0 - 1.0);
    }

private:
    // Must not be zero: the shifts and XORs would keep it at zero and the output would be a
    // constant -1. Another seed changes all the drums.
    uint32_t state = 0x1234567u;
};

// Equal temperament around note 69 at 440 Hz: note 33 is 36 semitones lower, so 440 / 8 = 55 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Holds a reference to the caller's buffer, which must have two channels and outlive the Synth.
// Start times are in seconds from the beginning of the piece.
class Synth
{
public:
    explicit Synth (juce::AudioBuffer<float>& target) : buffer (target) {}

    // Samples outside the buffer are dropped, so an event may start near the end and ring past it:
    // a snare at 5.875 s lasts 0.3 s, but the buffer stops at 6 s.
    void addSample (int index, float left, float right)
    {
        if (index >= 0 && index < buffer.getNumSamples())
        {
            buffer.addSample (0, index, left);
            buffer.addSample (1, index, right);
        }
    }

    // Rounds to the nearest sample, so times that are not exact in binary do not land one sample
    // early. One step of 0.125 s is 6000 samples.
    static int sampleAt (double seconds) { return (int) std::lround (seconds * demoSampleRate); }

    // 1 until the last 10 ms of an event of n samples, then down to 0: every event ends
    // without a step, however far its own decay got.
    static double endFade (int i, int n) { return std::min (1.0, (double) (n - i) / (0.01 * demoSampleRate)); }

    // A pitch that falls from a click to a low thump.
    void kick (double start)
    {
        const int first = sampleAt (start);
        // The phase is summed up sample by sample because the frequency changes all the time, from
        // 140 Hz towards 45 Hz. Computing sin (twoPi * frequency * t) directly would bend the
        // pitch wrongly.
        double phase = 0.0;
        const int n = sampleAt (0.6);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / demoSampleRate;
            const double frequency = 45.0 + 95.0 * std::exp (-t / 0.03);
            phase += twoPi * frequency / demoSampleRate;
            const double body = std::sin (phase) * std::exp (-t / 0.22);
            // Noise is drawn for the first 144 samples (3 ms) only, so a kick advances the shared
            // generator by 144 steps and not by its whole length.
            const double click = i < sampleAt (0.003) ? 0.3 * noise.next() * (1.0 - t / 0.003) : 0.0;
            const auto s = (float) ((0.9 * body + click) * endFade (i, n));
            addSample (first + i, s, s);
        }
    }

    void snare (double start, float level)
    {
        const int first = sampleAt (start);
        float previous = 0.0f;
        const int n = sampleAt (0.3);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / demoSampleRate;
            const float white = noise.next();
            // Subtracting 0.6 of the previous sample leaves a gain of 0.4 for the lowest
            // frequencies and 1.6 for the highest.
            const float bright = white - 0.6f * previous; // tilt the noise towards the top
            previous = white;
            const double rattle = 0.5 * bright * std::exp (-t / 0.07);
            const double tone = 0.45 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.04);
            const auto s = level * (float) ((rattle + tone) * endFade (i, n));
            addSample (first + i, 1.1f * s, 0.9f * s);
        }
    }

    void hat (double start, double decay, float level)
    {
        const int first = sampleAt (start);
        float previous = 0.0f;
        // Six time constants take the envelope down to exp (-6), about 0.0025 of its start. A
        // decay of 0.02 s therefore runs for 0.12 s, or 5760 samples.
        for (int i = 0; i < sampleAt (decay * 6.0); ++i)
        {
            const double t = i / demoSampleRate;
            const float white = noise.next();
            const float high = white - previous; // first difference: mostly above 5 kHz
            previous = white;
            const auto s = level * 0.22f * high * (float) std::exp (-t / decay);
            addSample (first + i, 0.75f * s, 1.25f * s);
        }
    }

    // A plucked saw-like tone: harmonics fall off faster than a saw's, and the high ones
    // decay first, like a low-pass closing.
    void bass (double start, double length, int note)
    {
        const int first = sampleAt (start);
        const double f = midiToHz (note);
        for (int i = 0; i < sampleAt (length); ++i)
        {
            const double t = i / demoSampleRate;
            const double release = std::min (1.0, (length - t) / 0.01);
            double s = 0.0;
            // Harmonic k has a decay time of 0.9 / k seconds: 0.9 s for the fundamental, about
            // 0.064 s for the fourteenth. The 8 kHz bound keeps partials of high notes away from
            // the Nyquist frequency.
            for (int k = 1; k <= 14 && k * f < 8000.0; ++k)
                s += std::sin (twoPi * k * f * t) / std::pow (k, 1.4) * std::exp (-t * k / 0.9);
            const auto v = (float) (0.32 * s * std::exp (-t / 0.6) * std::min (1.0, t / 0.004) * release);
            addSample (first + i, v, v);
        }
    }

    // Sustained chord: each voice slightly detuned between the channels for width.
    void chord (double start, double length, std::array<int, 3> notes)
    {
        const int first = sampleAt (start);
        // The extra 0.12 s holds the release. With a time constant of 0.03 s it falls to exp (-4),
        // about 0.018, and endFade() takes the rest to silence.
        const int n = sampleAt (length + 0.12);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / demoSampleRate;
            const double attack = std::min (1.0, t / 0.04);
            const double release = t < length ? 1.0 : std::exp (-(t - length) / 0.03);
            const double envelope = attack * release * (0.75 + 0.25 * std::exp (-t / 0.3)) * endFade (i, n);

            double left = 0.0, right = 0.0;
            for (const int note : notes)
            {
                const double f = midiToHz (note);
                for (int k = 1; k <= 8; ++k)
                {
                    const double a = 1.0 / (k * k * 0.7 + 0.3);
                    // The factors shift the two channels about 4 cents down and up. The phase
                    // offset on the right keeps the channels from starting out identical.
                    left += a * std::sin (twoPi * k * f * 0.9977 * t);
                    right += a * std::sin (twoPi * k * f * 1.0023 * t + 0.5 * k);
                }
            }
            addSample (first + i, (float) (0.06 * envelope * left), (float) (0.06 * envelope * right));
        }
    }

private:
    juce::AudioBuffer<float>& buffer;
    Noise noise;
};
} // namespace

juce::AudioBuffer<float> makeDemoSignal()
{
    juce::AudioBuffer<float> buffer (2, (int) std::lround (lengthSeconds * demoSampleRate));
    // Needed because AudioBuffer does not zero its memory and every event adds to what is already
    // there.
    buffer.clear();
    Synth synth (buffer);

    // Am F C G Am E, two beats each; bass roots an octave and a half below.
    const std::array<std::array<int, 3>, 6> chords { { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 60, 64 },
                                                       { 55, 59, 62 }, { 57, 60, 64 }, { 56, 59, 64 } } };
    const std::array<int, 6> roots { 33, 29, 36, 31, 33, 28 };
    const double chordLength = 8 * secondsPerStep;

    for (size_t c = 0; c < chords.size(); ++c)
    {
        const double start = (double) c * chordLength;
        // The held part stops 20 ms before the next chord, but the release runs 0.12 s longer, so
        // neighbouring chords cross over instead of leaving a gap.
        synth.chord (start, chordLength - 0.02, chords[c]);

        // Eighth notes with an octave jump on the off-beats.
        for (int e = 0; e < 8; e += 2)
        {
            // Each pass plays two notes one sixteenth apart, of 0.2 s and 0.1 s, so the first
            // rings into the second. Only the pass with e == 2 raises its second note by 12
            // semitones.
            synth.bass (start + e * secondsPerStep, 1.6 * secondsPerStep, roots[c]);
            synth.bass (start + (e + 1) * secondsPerStep, 0.8 * secondsPerStep, roots[c] + (e == 2 ? 12 : 0));
        }
    }

    for (int bar = 0; bar < numBars; ++bar)
    {
        const double barStart = bar * stepsPerBar * secondsPerStep;
        const auto at = [barStart] (int step) { return barStart + step * secondsPerStep; };

        for (const int step : { 0, 6, 8, 11 })
            synth.kick (at (step));

        synth.snare (at (4), 1.0f);
        synth.snare (at (12), 1.0f);

        // Steps 2, 6, 10 and 14 get the long decay at a lower level, the other even steps the
        // short one.
        for (int step = 0; step < stepsPerBar; step += 2)
            synth.hat (at (step), step % 4 == 2 ? 0.06 : 0.02, step % 4 == 2 ? 0.8f : 1.0f);

        // Three extra snares on the last three steps, at levels 0.35, 0.5 and 0.65.
        if (bar == numBars - 1) // a small fill into the end
            for (const int step : { 13, 14, 15 })
                synth.snare (at (step), 0.35f + 0.15f * (float) (step - 13));
    }

    // Peaks at -3 dBFS, leaving the tube stages the headroom a mixed track would have.
    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    // The peak is taken over both channels and one gain is applied to both, which keeps the stereo
    // balance. The test avoids a division by zero. A peak of 1.4 gives a gain of about 0.708 / 1.4
    // = 0.51.
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);

    // The last hits ring out to silence instead of stopping on a cut.
    const int fade = (int) (0.05 * demoSampleRate);
    // Comes after the scaling so that the peak is measured on the unfaded mix. It covers the last
    // 2400 samples.
    buffer.applyGainRamp (buffer.getNumSamples() - fade, fade, 1.0f, 0.0f);

    return buffer;
}

juce::String writeDemoFile (const juce::File& file)
{
    if (file.isDirectory())
        return "demo output is a folder: '" + file.getFullPathName() + "'";
    if (! file.getParentDirectory().isDirectory())
        return "folder does not exist: '" + file.getParentDirectory().getFullPathName() + "'";

    const auto signal = makeDemoSignal();
    // An existing target stays untouched until the new file is complete. On each early return
    // below, the destructor removes the temporary file.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        // The block ends the life of the writer and its stream before the file is moved.
        // Destroying the writer completes the WAV header and closes the file; replacing the target
        // earlier could install an unfinished one.
        auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (fileStream->failedToOpen())
            return "cannot write '" + file.getFullPathName() + "': " + fileStream->getStatus().getErrorMessage();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
        const auto writer = tavo::createAudioWriter (wav, stream, demoSampleRate, 2, 24);
        if (writer == nullptr)
            return "cannot write '" + file.getFullPathName() + "'";

        if (! writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
            return "cannot write '" + file.getFullPathName() + "' (is the disk full?)";
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace '" + file.getFullPathName() + "'";

    return {};
}
} // namespace tavo::render
