#pragma once

// The framework's float, choice and switch parameters, made deaf to values
// that are not numbers. A host's automation point, a patch:Set message or a
// restored entry that carries NaN would otherwise be stored as it is, reach
// the engine on the next snapshot and be written into every later save. These
// classes keep the last good value instead (the default until there is one).
//
// The framework stores a new value first and then calls valueChanged(); for
// floats and switches the check sits there, reads the stored value back through the public interface
// and, if it is not finite, stores the last good one again before any listener
// (the parameter tree, the host, an attachment) hears of the change.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <utility>

namespace kv
{

/** The last finite normalised value of one parameter. */
class FiniteKeeper
{
public:
    explicit FiniteKeeper (float initialNormalised) noexcept : lastGood (initialNormalised) {}

    /** After the framework stored a new value in p: keeps it if finite, otherwise puts the last good one back. */
    void check (juce::AudioProcessorParameter& p) noexcept
    {
        const float v = p.getValue();
        if (std::isfinite (v))
        {
            lastGood.store (v, std::memory_order_relaxed);
            return;
        }
        // Stores a finite value, so the nested valueChanged() keeps it.
        p.setValue (lastGood.load (std::memory_order_relaxed));
    }

private:
    std::atomic<float> lastGood;
};

/** Reads the initial (default) normalised value through the public interface. */
inline float initialNormalised (juce::AudioProcessorParameter& p) noexcept { return p.getValue(); }

class FiniteFloat : public juce::AudioParameterFloat
{
public:
    template <typename... Args>
    explicit FiniteFloat (Args&&... args)
        : juce::AudioParameterFloat (std::forward<Args> (args)...), keeper (initialNormalised (*this)) {}

protected:
    void valueChanged (float) override { keeper.check (*this); }

private:
    FiniteKeeper keeper;
};

/** A choice turns a NaN into a whole number while converting it (the range
    rounds it), before valueChanged() could tell it from a real choice. Here
    the range itself maps NaN to the current choice; every other value is
    converted by the framework's own range, bit for bit. */
class FiniteChoice : public juce::AudioParameterChoice
{
public:
    template <typename... Args>
    explicit FiniteChoice (Args&&... args)
        : juce::AudioParameterChoice (std::forward<Args> (args)...), guarded (guardedRange()) {}

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guarded; }

private:
    juce::NormalisableRange<float> guardedRange()
    {
        const auto& base = juce::AudioParameterChoice::getNormalisableRange();
        juce::NormalisableRange<float> r (base.start, base.end,
                                          [&base] (float, float, float v) { return base.convertFrom0to1 (v); },
                                          [&base] (float, float, float v) { return base.convertTo0to1 (v); },
                                          [this, &base] (float, float, float v)
                                          { return std::isnan (v) ? (float) getIndex() : base.snapToLegalValue (v); });
        r.interval = base.interval;
        return r;
    }

    juce::NormalisableRange<float> guarded;
};

class FiniteBool : public juce::AudioParameterBool
{
public:
    template <typename... Args>
    explicit FiniteBool (Args&&... args)
        : juce::AudioParameterBool (std::forward<Args> (args)...), keeper (initialNormalised (*this)) {}

protected:
    void valueChanged (bool) override { keeper.check (*this); }

private:
    FiniteKeeper keeper;
};

} // namespace kv
