#pragma once

// Small helpers that hide the differences between the JUCE releases the
// editor is built against. The font calls of newer releases take a
// juce::FontOptions; 7.0.x builds fonts from a height and style flags.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvcompat
{

/** The default sans-serif face at the given height, regular or bold. */
inline juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** As font(), squeezed or stretched horizontally. */
inline juce::Font font (float height, bool bold, float horizontalScale)
{
    auto f = font (height, bold);
    f.setHorizontalScale (horizontalScale);
    return f;
}

} // namespace kvcompat

namespace kvcompat
{

/** The two-letter language code of the locale the environment selects
    ("sv" for sv_SE.UTF-8). JUCE 7 on Linux reports the locale's language
    name ("Swedish") instead, and only for locales that are installed, so
    the code is read from the locale variables first. */
inline juce::String userLanguage()
{
    for (auto* var : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        auto v = juce::SystemStats::getEnvironmentVariable (var, {});
        if (v.isNotEmpty())
            return v.upToFirstOccurrenceOf ("_", false, false)
                    .upToFirstOccurrenceOf (".", false, false)
                    .upToFirstOccurrenceOf ("@", false, false);
    }

    auto name = juce::SystemStats::getUserLanguage();
    return name.equalsIgnoreCase ("Swedish") ? juce::String ("sv") : name;
}

/** The language and region, for example "sv-SE"; the region may be missing. */
inline juce::String displayLanguage()
{
    for (auto* var : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        auto v = juce::SystemStats::getEnvironmentVariable (var, {});
        if (v.isNotEmpty())
        {
            auto loc = v.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
            return loc.replaceCharacter ('_', '-');
        }
    }

    auto name = juce::SystemStats::getDisplayLanguage();
    return name.startsWithIgnoreCase ("Swedish") ? juce::String ("sv") : name;
}

} // namespace kvcompat
