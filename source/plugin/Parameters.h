#pragma once

// The plug-in's parameter set: the choice lists shared with the editor, the
// unit kinds of the float parameters and their value texts.

#include <juce_core/juce_core.h>

namespace kv
{

/** Splits a UTF-8 literal at '|' (empty pieces kept). */
juce::StringArray u8list (const char* utf8);

const juce::StringArray& filterNames();
const juce::StringArray& routeNames();
const juce::StringArray& grusPosNames();
const juce::StringArray& grusTypeNames();
const juce::StringArray& dubTimeNames();
const juce::StringArray& lfoShapeNames();
const juce::StringArray& beatNames();
const juce::StringArray& euRateNames();
const juce::StringArray& srcNames();
const juce::StringArray& dstNames();

/** Unit kinds of the float parameters: each names one value-to-text rule. */
enum class U { Pct, Hz, Ms, Int, SignedPct, HzOff, Db };

/** The display text of a plain value (every unit text starts with a space). */
juce::String valueToText (U unit, float v);

/** Keeps only "-0123456789." and reads the rest as a number in the parameter's own unit (0 if unreadable). */
float textToValue (const juce::String& text);

/** Number of parameters, in host order. */
constexpr int kNumParams = 111;

} // namespace kv
