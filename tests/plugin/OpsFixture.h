#pragma once

// Shared helpers of the whole-setting operation tests: a processor with the
// framework initialised, parameter snapshots by ID and a short render.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace opsTest
{

using Values = std::map<std::string, float>;

inline Values values (const KvorProcessor& p)
{
    Values v;
    for (auto* param : p.params)
        v[param->paramID.toStdString()] = p.getParam (param->paramID);
    return v;
}

inline std::set<std::string> changedIds (const Values& a, const Values& b)
{
    std::set<std::string> out;
    for (const auto& [id, v] : a)
        if (b.at (id) != v)
            out.insert (id);
    return out;
}

/** "" when a and b agree within rel (relative); otherwise the differing IDs with both values.
    Values that went through the parameter tree's state (undo, restore) come back through the
    normalised range and may move by a rounding step on skewed ranges. */
inline std::string diff (const Values& a, const Values& b, float rel = 0.0f)
{
    std::string out;
    for (const auto& [id, v] : a)
        if (std::abs (b.at (id) - v) > rel * std::abs (v))
            out += id + " " + std::to_string (v) + " vs " + std::to_string (b.at (id)) + "; ";
    return out;
}

inline std::set<std::string> ids (std::initializer_list<const char*> list)
{
    std::set<std::string> out;
    for (auto* s : list)
        out.insert (s);
    return out;
}

inline std::set<std::string> numbered (const char* pre, int count, std::initializer_list<const char*> suffixes)
{
    std::set<std::string> out;
    for (int i = 1; i <= count; ++i)
        for (auto* s : suffixes)
            out.insert (pre + std::to_string (i) + s);
    return out;
}

inline std::set<std::string> join (std::initializer_list<std::set<std::string>> sets)
{
    std::set<std::string> out;
    for (const auto& s : sets)
        out.insert (s.begin(), s.end());
    return out;
}

/** A deterministic stereo test signal: a chord with some noise-like content. */
inline void fillInput (juce::AudioBuffer<float>& buffer, long long startSample, double rate = 48000.0)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (startSample + i) / rate;
        const float l = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t)
                                 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 6123.0 * t));
        const float r = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + 0.3)
                                 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3001.0 * t));
        buffer.setSample (0, i, l);
        buffer.setSample (1, i, r);
    }
}

/** Renders numBlocks blocks of blockSize samples of the test signal; returns both channels interleaved per block. */
inline std::vector<float> render (KvorProcessor& p, int numBlocks, int blockSize = 256, long long startSample = 0)
{
    std::vector<float> out;
    out.reserve ((size_t) (numBlocks * blockSize * 2));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        fillInput (buffer, startSample + (long long) b * blockSize);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}

/** Framework set-up shared by every test of the group. */
struct Framework : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** One processor, as a host builds it, prepared at 48 kHz. */
struct ProcessorTest : Framework
{
    std::unique_ptr<KvorProcessor> proc = make();

    static std::unique_ptr<KvorProcessor> make()
    {
        auto p = std::make_unique<KvorProcessor>();
        p->setPlayConfigDetails (2, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    }

    static juce::MemoryBlock state (KvorProcessor& p)
    {
        juce::MemoryBlock m;
        p.getStateInformation (m);
        return m;
    }
};

} // namespace opsTest
