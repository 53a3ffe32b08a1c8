#pragma once

// The plug-in's parameter set as the framework sees it: the choice lists of
// the parameter table (model/ParamTable.h) as string arrays, shared with the
// editor, and the value texts of the unit kinds.

#include "../model/ParamTable.h"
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

/** The items of a choice list of the parameter table. */
const juce::StringArray& choiceNames (Choices list);

/** The display text of a plain value (every unit text starts with a space). */
juce::String valueToText (U unit, float v);

/** Keeps only "-0123456789." and reads the rest as a number in the parameter's own unit (0 if unreadable). */
float textToValue (const juce::String& text);

} // namespace kv
