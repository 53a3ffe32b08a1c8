#pragma once

// One processor for a whole fuzzing run: built once with the framework's
// runtime (a fresh one per input would spend the run constructing), prepared
// for blocks of up to 2048 samples, and never destroyed (the runtime ends
// with the process). Its parameters' plain values are found once by ID, and
// the audio buffer is allocated once: per input, nothing is looked up by
// name and no block-sized memory comes and goes.

#include "plugin/PluginProcessor.h"
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace kvfuzz
{

struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    KvorProcessor proc;
    juce::MemoryBlock fresh;                   // the chunk of a new instance
    std::vector<std::atomic<float>*> plain;    // every parameter's plain value, in params order
    juce::AudioBuffer<float> buffer { 2, 2048 }; // one block's audio, allocated once

    Rig()
    {
        proc.prepareToPlay (48000.0, 2048);
        proc.getStateInformation (fresh);
        for (auto* p : proc.params)
            plain.push_back (proc.apvts.getRawParameterValue (p->paramID));
    }

    /** The buffer, sized to n samples without allocating. */
    juce::AudioBuffer<float>& block (int n)
    {
        buffer.setSize (2, n, false, false, true);
        return buffer;
    }
};

inline Rig& rig()
{
    static Rig* r = new Rig();
    return *r;
}

inline juce::MemoryBlock save (KvorProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

inline void restore (KvorProcessor& p, const juce::MemoryBlock& m)
{
    p.setStateInformation (m.getData(), (int) m.getSize());
}

/** A finding: says what, and stops the run (libFuzzer keeps the input). */
[[noreturn]] inline void finding (const char* what)
{
    std::fprintf (stderr, "FINDING: %s\n", what);
    std::abort();
}

/** The output limiter's bound, one float step above its formula's highest value. */
constexpr float kOutputBound = 1.0011697f;

/** Runs one block through the processor; a finding if any output sample is not finite or above the bound. */
inline void processAndCheck (KvorProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* out = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (out[i]) <= kOutputBound))
                finding ("an output sample is not finite or above the limiter's bound");
    }
}

} // namespace kvfuzz
