/*
 * Builds the framework's parameter layout from the table kParams, one guarded float, choice or
 * switch per entry in table order. Choice lists come from '|'-separated UTF-8 texts, split once
 * and cached for the editor to share. Float parameters show their value through valueToText for
 * their unit and read typed text back through textToValue.
 */
#include "Parameters.h"
#include "GuardedParameters.h"
#include "PluginProcessor.h"

#include <array>
#include <cmath>
#include <string>

namespace kv
{

juce::StringArray u8list (const char* utf8)
{
    juce::StringArray out;
    const auto text = juce::String::fromUTF8 (utf8);
    int start = 0;
    for (;;)
    {
        // Each '|' closes one piece, so "a||b" gives "a", "", "b", and an empty text gives one
        // empty item.
        const int bar = text.indexOfChar (start, '|');
        if (bar < 0)
        {
            out.add (text.substring (start));
            return out;
        }
        out.add (text.substring (start, bar));
        start = bar + 1;
    }
}

const juce::StringArray& choiceNames (Choices list)
{
    // Built once, on the first call; entry 0 stays an empty array because the loop starts at 1.
    static const auto all = []
    {
        std::array<juce::StringArray, (size_t) Choices::Target + 1> lists;
        for (size_t c = 1; c < lists.size(); ++c)
            lists[c] = u8list (choiceTexts ((Choices) c));
        return lists;
    }();
    return all[(size_t) list];
}

const juce::StringArray& filterNames()   { return choiceNames (Choices::Filter); }
const juce::StringArray& routeNames()    { return choiceNames (Choices::Route); }
const juce::StringArray& grusPosNames()  { return choiceNames (Choices::GrusPos); }
const juce::StringArray& grusTypeNames() { return choiceNames (Choices::GrusType); }
const juce::StringArray& dubTimeNames()  { return choiceNames (Choices::DubTime); }
const juce::StringArray& lfoShapeNames() { return choiceNames (Choices::LfoShape); }
const juce::StringArray& beatNames()     { return choiceNames (Choices::Beat); }
const juce::StringArray& euRateNames()   { return choiceNames (Choices::EuRate); }
const juce::StringArray& srcNames()      { return choiceNames (Choices::Source); }
const juce::StringArray& dstNames()      { return choiceNames (Choices::Target); }

namespace
{
    // Nearest integer, ties to the even neighbour.
    int nearest (float x) { return (int) std::nearbyint (x); }

    juce::String fixed (float v, int decimals) { return juce::String ((double) v, decimals); }
}

juce::String valueToText (U unit, float v)
{
    switch (unit)
    {
        case U::Pct:
            // For example, 0.25 shows as "25 %".
            return juce::String (nearest (v * 100.0f)) + " %";

        case U::Hz:
            // For example, 1500 gives "1.5 kHz", 4.567 gives "4.57 Hz" and 440.4 gives "440 Hz".
            if (v >= 1000.0f) return fixed (v / 1000.0f, 1) + " kHz";
            if (v < 10.0f)    return fixed (v, 2) + " Hz";
            return juce::String (nearest (v)) + " Hz";

        case U::Ms:
            // For example, 2500 gives "2.50 s" and 7.25 gives "7.3 ms" or "7.2 ms", depending on
            // how the value rounds.
            if (v >= 1000.0f) return fixed (v / 1000.0f, 2) + " s";
            if (v < 10.0f)    return fixed (v, 1) + " ms";
            return juce::String (nearest (v)) + " ms";

        case U::Int:
            return juce::String (nearest (v));

        case U::SignedPct:
            // Only positive values get a "+"; negative ones carry the minus of the number, and 0
            // shows "0 %".
            return (v > 0.0f ? "+" : "") + juce::String (nearest (v * 100.0f)) + " %";

        case U::HzOff:
            // Values below 20 Hz read as off ("Av").
            if (v < 20.0f) return "Av";
            return juce::String (nearest (v)) + " Hz";

        case U::Db:
            // Linear gain to decibels: 0.5 gives "-6.0 dB"; below 0.001, which is -60 dB, shows
            // "-inf".
            if (v < 0.001f) return "-inf";
            return fixed (20.0f * std::log10 (v), 1) + " dB";

        case U::None:
            break;
    }
    // U::None gives an empty text.
    return {};
}

float textToValue (const juce::String& text)
{
    // The ASCII digits, signs and points of the text, in their order (one
    // pass: a host may hand over any text, of any length).
    std::string digits;
    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();
        if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.')
            digits += (char) ch;
    }
    // Text with no digits, signs or points, such as "Av", reads as 0.
    if (digits.empty())
        return 0.0f;
    // A run of digits too long for a float reads as the largest float of its
    // sign, which the parameter's range then limits.
    const double v = juce::CharPointer_UTF8 (digits.c_str()).getDoubleValue();
    if (std::isnan (v))
        return 0.0f;
    // ±3e38 lies just inside the float range, so the cast never yields an infinity.
    return (float) juce::jlimit (-3.0e38, 3.0e38, v);
}

} // namespace kv

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout KvorProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : kv::kParams)
    {
        // Every parameter ID carries version 1.
        const juce::ParameterID id { p.id, 1 };
        const auto name = juce::String::fromUTF8 (p.name);

        switch (p.kind)
        {
            case kv::ParamKind::Float:
            {
                const auto unit = p.unit;
                // The text function ignores the length limit the framework passes.
                auto attributes = juce::AudioParameterFloatAttributes()
                                      .withStringFromValueFunction ([unit] (float v, int) { return kv::valueToText (unit, v); })
                                      .withValueFromStringFunction ([] (const juce::String& t) { return kv::textToValue (t); });
                layout.add (std::make_unique<kv::FiniteFloat> (id, name,
                                                                   juce::NormalisableRange<float> (p.start, p.end, p.interval, p.skew),
                                                                   p.def, attributes));
                break;
            }
            case kv::ParamKind::Choice:
                // The default index is def cast to int, so a fractional def is truncated.
                layout.add (std::make_unique<kv::FiniteChoice> (id, name, kv::choiceNames (p.choices), (int) p.def));
                break;
            case kv::ParamKind::Switch:
                // A switch starts on only when def is above 0.5.
                layout.add (std::make_unique<kv::FiniteBool> (id, name, p.def > 0.5f));
                break;
        }
    }

    return layout;
}
