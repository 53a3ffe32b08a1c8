#include "Parameters.h"
#include "GuardedParameters.h"
#include "PluginProcessor.h"

#include <cmath>

namespace kv
{

juce::StringArray u8list (const char* utf8)
{
    juce::StringArray out;
    const auto text = juce::String::fromUTF8 (utf8);
    int start = 0;
    for (;;)
    {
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

#define KV_LIST(fn, literal) \
    const juce::StringArray& fn() { static const juce::StringArray list = u8list (literal); return list; }

KV_LIST (filterNames,   "Stege|Diod|Skrik|Svep|Kam|Vokal|Ring")
KV_LIST (routeNames,    "Serie|Parallell|Stereo|Delad")
KV_LIST (grusPosNames,  "Före|Slinga|Efter")
KV_LIST (grusTypeNames, "Varm|Hård|Vik|Bit")
KV_LIST (dubTimeNames,  "1/16|1/8|3/16|1/4|3/8|1/2")
KV_LIST (lfoShapeNames, "Sinus|Triangel|Såg|Fyrkant|S&H|Mjuk")
KV_LIST (beatNames,     "1/16|1/8|1/4|1/2|1 takt|2 takter|4 takter|8 takter")
KV_LIST (euRateNames,   "1/16|1/8|1/16T|1/32|1/8T")
KV_LIST (srcNames,      "-|LFO 1|LFO 2|Rytm 1|Rytm 2|Rytm 3|Kick|Följare|Steg|Slump")
KV_LIST (dstNames,      "Cutoff 1|Cutoff 2|Cutoff båda|Resonans 1|Resonans 2|Morf 1|Morf 2|Återkoppling|Grus|Dub|Volym|Panorering|Bredd|Mix")

#undef KV_LIST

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
            return juce::String (nearest (v * 100.0f)) + " %";

        case U::Hz:
            if (v >= 1000.0f) return fixed (v / 1000.0f, 1) + " kHz";
            if (v < 10.0f)    return fixed (v, 2) + " Hz";
            return juce::String (nearest (v)) + " Hz";

        case U::Ms:
            if (v >= 1000.0f) return fixed (v / 1000.0f, 2) + " s";
            if (v < 10.0f)    return fixed (v, 1) + " ms";
            return juce::String (nearest (v)) + " ms";

        case U::Int:
            return juce::String (nearest (v));

        case U::SignedPct:
            return (v > 0.0f ? "+" : "") + juce::String (nearest (v * 100.0f)) + " %";

        case U::HzOff:
            if (v < 20.0f) return "Av";
            return juce::String (nearest (v)) + " Hz";

        case U::Db:
            if (v < 0.001f) return "-inf";
            return fixed (20.0f * std::log10 (v), 1) + " dB";
    }
    return {};
}

float textToValue (const juce::String& text)
{
    const auto digits = text.retainCharacters ("-0123456789.");
    if (digits.isEmpty())
        return 0.0f;
    // A run of digits too long for a float reads as the largest float of its
    // sign, which the parameter's range then limits.
    const double v = digits.getDoubleValue();
    if (std::isnan (v))
        return 0.0f;
    return (float) juce::jlimit (-3.0e38, 3.0e38, v);
}

} // namespace kv

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout KvorProcessor::createLayout()
{
    using kv::U;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto u8 = [] (const char* s) { return juce::String::fromUTF8 (s); };

    const auto addFloat = [&layout] (const juce::String& id, const juce::String& name,
                                     float start, float end, float interval, float skew,
                                     float def, U unit)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction ([unit] (float v, int) { return kv::valueToText (unit, v); })
                              .withValueFromStringFunction ([] (const juce::String& t) { return kv::textToValue (t); });
        layout.add (std::make_unique<kv::FiniteFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (start, end, interval, skew),
                                                                 def, attributes));
    };
    const auto addChoice = [&layout] (const juce::String& id, const juce::String& name,
                                      const juce::StringArray& list, int def)
    {
        layout.add (std::make_unique<kv::FiniteChoice> (juce::ParameterID { id, 1 }, name, list, def));
    };
    const auto addSwitch = [&layout] (const juce::String& id, const juce::String& name, bool def)
    {
        layout.add (std::make_unique<kv::FiniteBool> (juce::ParameterID { id, 1 }, name, def));
    };

    constexpr float skewCut = 0.22090782f, skewSplit = 0.2578577f, skewLfo = 0.26631957f,
                    skewDecay = 0.29309925f, skewKick = 0.42374748f, skewAtt = 0.2950987f,
                    skewRel = 0.3543584f;

    for (int n = 0; n < 2; ++n)
    {
        const auto num = "Filter " + juce::String (n + 1) + " ";
        addSwitch (kv::fId (n, "On"), num + u8 ("på"), true);
        addChoice (kv::fId (n, "Type"), num + "typ", kv::filterNames(), n == 0 ? 0 : 3);
        addFloat (kv::fId (n, "Cut"), num + "cutoff", 20.0f, 18000.0f, 0.0f, skewCut, n == 0 ? 1200.0f : 2400.0f, U::Hz);
        addFloat (kv::fId (n, "Res"), num + "resonans", 0.0f, 1.0f, 0.0f, 1.0f, 0.3f, U::Pct);
        addFloat (kv::fId (n, "Morph"), num + "morf", 0.0f, 1.0f, 0.0f, 1.0f, n == 0 ? 0.0f : 0.5f, U::Pct);
    }

    addChoice ("route", "Koppling", kv::routeNames(), 0);
    addFloat ("splitHz", "Delningsfrekvens", 60.0f, 8000.0f, 0.0f, skewSplit, 600.0f, U::Hz);
    addFloat ("fb", u8 ("Återkoppling"), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, U::Pct);
    addFloat ("basLas", u8 ("Bas-lås"), 0.0f, 250.0f, 1.0f, 1.0f, 0.0f, U::HzOff);
    addFloat ("grus", "Grus", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, U::Pct);
    addChoice ("grusPos", "Grus-plats", kv::grusPosNames(), 1);
    addChoice ("grusType", "Grus-typ", kv::grusTypeNames(), 0);
    addFloat ("dub", "Dub", 0.0f, 0.9f, 0.0f, 1.0f, 0.0f, U::Pct);
    addChoice ("dubTime", "Dub-tid", kv::dubTimeNames(), 2);
    addFloat ("dubTone", "Dub-ton", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, U::Pct);
    addSwitch ("frys", "Frys", false);

    for (int k = 0; k < 2; ++k)
    {
        const auto id = "lfo" + juce::String (k + 1);
        const auto num = "LFO " + juce::String (k + 1) + " ";
        addChoice (id + "Shape", num + "form", kv::lfoShapeNames(), 0);
        addSwitch (id + "Sync", num + "synk", true);
        addChoice (id + "Beats", num + "takt", kv::beatNames(), 4);
        addFloat (id + "Rate", num + "fart", 0.02f, 20.0f, 0.0f, skewLfo, 1.0f, U::Hz);
    }

    for (int j = 0; j < 3; ++j)
    {
        const auto id = "eu" + juce::String (j + 1);
        const auto num = "Rytm " + juce::String (j + 1) + " ";
        addSwitch (id + "On", num + u8 ("på"), true);
        addFloat (id + "Steps", num + "steg", 1.0f, 32.0f, 1.0f, 1.0f, 16.0f, U::Int);
        addFloat (id + "Hits", num + "slag", 0.0f, 32.0f, 1.0f, 1.0f, 4.0f, U::Int);
        addFloat (id + "Rot", num + "rotation", 0.0f, 31.0f, 1.0f, 1.0f, 0.0f, U::Int);
        addChoice (id + "Rate", num + "takt", kv::euRateNames(), 0);
        addFloat (id + "Decay", num + "decay", 10.0f, 1500.0f, 0.0f, skewDecay, 150.0f, U::Ms);
    }

    addFloat ("magi", "Magi", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, U::Pct);
    addFloat ("kickDecay", "Kick-decay", 30.0f, 800.0f, 0.0f, skewKick, 180.0f, U::Ms);
    addFloat ("folAtt", u8 ("Följare attack"), 0.5f, 100.0f, 0.0f, skewAtt, 10.0f, U::Ms);
    addFloat ("folRel", u8 ("Följare release"), 10.0f, 1000.0f, 0.0f, skewRel, 150.0f, U::Ms);

    for (int i = 0; i < 16; ++i)
        addFloat ("steg" + juce::String (i + 1), "Steg " + juce::String (i + 1), 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, U::Pct);
    addFloat ("stegLen", u8 ("Steg längd"), 1.0f, 16.0f, 1.0f, 1.0f, 16.0f, U::Int);
    addChoice ("stegRate", "Steg takt", kv::euRateNames(), 0);
    addFloat ("stegGlide", "Steg glid", 0.0f, 1.0f, 0.0f, 1.0f, 0.2f, U::Pct);

    for (int s = 0; s < 12; ++s)
    {
        const auto num = "Mod " + juce::String (s + 1) + " ";
        addChoice (kv::slotId (s, "Src"), num + u8 ("källa"), kv::srcNames(), 0);
        addChoice (kv::slotId (s, "Dst"), num + u8 ("mål"), kv::dstNames(), 0);
        addFloat (kv::slotId (s, "Amt"), num + u8 ("mängd"), -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, U::SignedPct);
    }

    addFloat ("djup", "Djup", 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, U::Pct);
    addFloat ("glid", "Glid", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, U::Pct);
    addFloat ("mix", "Mix", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, U::Pct);
    addFloat ("width", "Bredd", 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, U::Pct);
    addFloat ("out", "Ut", 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, U::Db);

    return layout;
}
