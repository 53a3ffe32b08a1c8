// The parameter set as the host sees it: order, ranges, defaults, value texts
// and typed-in text.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

namespace
{

// The expected names contain å, ä and ö, so they are decoded explicitly as UTF-8.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

// Each test gets its own freshly constructed processor.
struct ParameterTest : ::testing::Test
{
    KvorProcessor proc;

    juce::RangedAudioParameter& param (const char* id)
    {
        // Looks a parameter up by id in apvts. An unknown id records a failure that names it.
        auto* p = proc.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

// The host's parameter order. Saved projects and the B state depend on it.
const char* const kHostOrder[] = {
    "f1On", "f1Type", "f1Cut", "f1Res", "f1Morph",
    "f2On", "f2Type", "f2Cut", "f2Res", "f2Morph",
    "route", "splitHz", "fb", "basLas", "grus", "grusPos", "grusType",
    "dub", "dubTime", "dubTone", "frys",
    "lfo1Shape", "lfo1Sync", "lfo1Beats", "lfo1Rate",
    "lfo2Shape", "lfo2Sync", "lfo2Beats", "lfo2Rate",
    "eu1On", "eu1Steps", "eu1Hits", "eu1Rot", "eu1Rate", "eu1Decay",
    "eu2On", "eu2Steps", "eu2Hits", "eu2Rot", "eu2Rate", "eu2Decay",
    "eu3On", "eu3Steps", "eu3Hits", "eu3Rot", "eu3Rate", "eu3Decay",
    "magi", "kickDecay", "folAtt", "folRel",
    "steg1", "steg2", "steg3", "steg4", "steg5", "steg6", "steg7", "steg8",
    "steg9", "steg10", "steg11", "steg12", "steg13", "steg14", "steg15", "steg16",
    "stegLen", "stegRate", "stegGlide",
    "m1Src", "m1Dst", "m1Amt", "m2Src", "m2Dst", "m2Amt", "m3Src", "m3Dst", "m3Amt",
    "m4Src", "m4Dst", "m4Amt", "m5Src", "m5Dst", "m5Amt", "m6Src", "m6Dst", "m6Amt",
    "m7Src", "m7Dst", "m7Amt", "m8Src", "m8Dst", "m8Amt", "m9Src", "m9Dst", "m9Amt",
    "m10Src", "m10Dst", "m10Amt", "m11Src", "m11Dst", "m11Amt", "m12Src", "m12Dst", "m12Amt",
    "djup", "glid", "mix", "width", "out",
};

TEST_F (ParameterTest, HostSeesTheParametersInTheirFixedOrder)
{
    const auto& all = proc.getParameters();
    // The host list, params and the shared B vector must all have 111 entries. B is indexed in
    // this same order.
    ASSERT_EQ (all.size(), 111);
    ASSERT_EQ (proc.params.size(), 111);
    // Reads the size of B through shared.access.
    ASSERT_EQ (proc.shared.access ([] (const auto& f) { return f.b.size(); }), 111u);
    for (int i = 0; i < 111; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, kHostOrder[i]) << "at " << i;
        EXPECT_EQ (proc.params[i], p);
        EXPECT_EQ (proc.indexOf (kHostOrder[i]), i);
        // Position i must match kHostOrder, point to the same object as params[i], be found by
        // indexOf, and carry version hint 1.
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

// start and end are the plain range; interval 0 is continuous and 1 is integer steps; skew 1 is
// linear; def is the plain default.
struct RangeCase
{
    const char* id;
    const char* name;
    float start, end, interval, skew, def;
};

TEST_F (ParameterTest, RangesSkewsDefaultsAndNames)
{
    const RangeCase cases[] = {
        { "f1Cut", "Filter 1 cutoff", 20, 18000, 0, 0.22090782f, 1200 },
        { "f2Cut", "Filter 2 cutoff", 20, 18000, 0, 0.22090782f, 2400 },
        { "f1Res", "Filter 1 resonans", 0, 1, 0, 1, 0.3f },
        { "f1Morph", "Filter 1 morf", 0, 1, 0, 1, 0 },
        { "f2Morph", "Filter 2 morf", 0, 1, 0, 1, 0.5f },
        { "splitHz", "Delningsfrekvens", 60, 8000, 0, 0.2578577f, 600 },
        { "fb", "Återkoppling", 0, 1, 0, 1, 0 },
        { "basLas", "Bas-lås", 0, 250, 1, 1, 0 },
        { "dub", "Dub", 0, 0.9f, 0, 1, 0 },
        { "dubTone", "Dub-ton", 0, 1, 0, 1, 0.5f },
        { "lfo2Rate", "LFO 2 fart", 0.02f, 20, 0, 0.26631957f, 1 },
        { "eu3Steps", "Rytm 3 steg", 1, 32, 1, 1, 16 },
        { "eu1Hits", "Rytm 1 slag", 0, 32, 1, 1, 4 },
        { "eu2Rot", "Rytm 2 rotation", 0, 31, 1, 1, 0 },
        { "eu1Decay", "Rytm 1 decay", 10, 1500, 0, 0.29309925f, 150 },
        { "kickDecay", "Kick-decay", 30, 800, 0, 0.42374748f, 180 },
        { "folAtt", "Följare attack", 0.5f, 100, 0, 0.2950987f, 10 },
        { "folRel", "Följare release", 10, 1000, 0, 0.3543584f, 150 },
        { "steg16", "Steg 16", 0, 1, 0, 1, 0.5f },
        { "stegLen", "Steg längd", 1, 16, 1, 1, 16 },
        { "stegGlide", "Steg glid", 0, 1, 0, 1, 0.2f },
        { "m12Amt", "Mod 12 mängd", -1, 1, 0, 1, 0 },
        { "djup", "Djup", 0, 2, 0, 1, 1 },
        { "glid", "Glid", 0, 1, 0, 1, 0 },
        { "mix", "Mix", 0, 1, 0, 1, 1 },
        { "width", "Bredd", 0, 2, 0, 1, 1 },
        { "out", "Ut", 0, 2, 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        const auto& r = p.getNormalisableRange();
        EXPECT_EQ (p.getName (100), u8 (c.name)) << c.id;
        EXPECT_EQ (r.start, c.start) << c.id;
        EXPECT_EQ (r.end, c.end) << c.id;
        EXPECT_EQ (r.interval, c.interval) << c.id;
        EXPECT_EQ (r.skew, c.skew) << c.id;
        EXPECT_FALSE (r.symmetricSkew) << c.id;
        // The default is converted back to plain units and checked within 1e-4 * max(1, def). For
        // f1Cut's 1200 that allows 0.12.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.def, 1e-4f * std::max (1.0f, c.def)) << c.id;
    }
}

// Each skew puts the given centre at normalised 0.5, as in skew = ln 0.5 / ln((centre - start) /
// (end - start)). For f1Cut, (800 - 20) / 17980 ≈ 0.04338, and ln 0.5 / ln 0.04338 ≈ 0.2209, the
// skew checked above.
TEST_F (ParameterTest, SkewPutsTheCentreValueMidTravel)
{
    const std::pair<const char*, float> centres[] = {
        { "f1Cut", 800 }, { "splitHz", 600 }, { "lfo1Rate", 1.5f }, { "eu1Decay", 150 },
        { "kickDecay", 180 }, { "folAtt", 10 }, { "folRel", 150 },
    };
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (param (id).convertTo0to1 (centre), 0.5f, 1e-5f) << id;
}

TEST_F (ParameterTest, ChoicesSwitchesAndTheirDefaults)
{
    struct ChoiceCase { const char* id; const juce::StringArray& list; int def; const char* name; };
    const ChoiceCase cases[] = {
        { "f1Type", kv::filterNames(), 0, "Filter 1 typ" },
        { "f2Type", kv::filterNames(), 3, "Filter 2 typ" },
        { "route", kv::routeNames(), 0, "Koppling" },
        { "grusPos", kv::grusPosNames(), 1, "Grus-plats" },
        { "grusType", kv::grusTypeNames(), 0, "Grus-typ" },
        { "dubTime", kv::dubTimeNames(), 2, "Dub-tid" },
        { "lfo1Shape", kv::lfoShapeNames(), 0, "LFO 1 form" },
        { "lfo2Beats", kv::beatNames(), 4, "LFO 2 takt" },
        { "eu3Rate", kv::euRateNames(), 0, "Rytm 3 takt" },
        { "stegRate", kv::euRateNames(), 0, "Steg takt" },
        { "m7Src", kv::srcNames(), 0, "Mod 7 källa" },
        { "m7Dst", kv::dstNames(), 0, "Mod 7 mål" },
    };
    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (&param (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->choices, c.list) << c.id;
        EXPECT_EQ (p->getName (100), u8 (c.name)) << c.id;
        // getDefaultValue is called through the AudioProcessorParameter base, where JUCE makes it
        // public. The normalised default is converted and rounded to a choice index.
        EXPECT_EQ (juce::roundToInt (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue())), c.def) << c.id;
    }

    const std::pair<const char*, bool> switches[] = {
        { "f1On", true }, { "f2On", true }, { "frys", false }, { "lfo1Sync", true },
        { "lfo2Sync", true }, { "eu1On", true }, { "eu2On", true }, { "eu3On", true },
    };
    for (const auto& [id, def] : switches)
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&param (id));
        ASSERT_NE (p, nullptr) << id;
        // A switch counts as on by default when its normalised default is above 0.5.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue() > 0.5f, def) << id;
    }
    EXPECT_EQ (param ("f1On").getName (100), u8 ("Filter 1 på"));
    EXPECT_EQ (param ("eu2On").getName (100), u8 ("Rytm 2 på"));
}

TEST (ChoiceLists, EntriesAndSplitting)
{
    EXPECT_EQ (kv::filterNames().joinIntoString ("|"), "Stege|Diod|Skrik|Svep|Kam|Vokal|Ring");
    EXPECT_EQ (kv::routeNames().size(), 4);
    EXPECT_EQ (kv::grusPosNames()[0], u8 ("Före"));
    EXPECT_EQ (kv::grusTypeNames()[1], u8 ("Hård"));
    EXPECT_EQ (kv::dubTimeNames().size(), 6);
    EXPECT_EQ (kv::lfoShapeNames()[4], "S&H");
    EXPECT_EQ (kv::beatNames()[7], "8 takter");
    EXPECT_EQ (kv::euRateNames()[4], "1/8T");
    EXPECT_EQ (kv::srcNames().size(), 10);
    EXPECT_EQ (kv::srcNames()[7], u8 ("Följare"));
    EXPECT_EQ (kv::dstNames().size(), 14);
    EXPECT_EQ (kv::dstNames()[7], u8 ("Återkoppling"));

    // u8list splits on "|" and keeps empty pieces: "a||b|" gives a, "", b, "". An empty text gives
    // one empty piece.
    const auto pieces = kv::u8list ("a||b|");
    ASSERT_EQ (pieces.size(), 4);
    EXPECT_EQ (pieces[1], "");
    EXPECT_EQ (pieces[3], "");
    EXPECT_EQ (kv::u8list ("").size(), 1);
}

struct TextCase
{
    kv::U unit;
    float value;
    const char* text;
};

TEST (ValueText, EveryUnitKind)
{
    using kv::U;
    // The cases show these rules. HzOff reads "Av" below 20. Hz uses two decimals at 0.02 and 1.5,
    // whole numbers from 10, and kHz with one decimal from 1000, so 999.4 reads "999". Ms switches
    // to seconds with two decimals from 1000. Db shows 20·log10 of the gain, so 2.0 reads 6.0 dB.
    // Int rounds halves to even: 2.5 to 2 and 3.5 to 4.
    const TextCase cases[] = {
        { U::HzOff, 19.0f, "Av" }, { U::HzOff, 20.0f, "20 Hz" }, { U::HzOff, 0.0f, "Av" }, { U::HzOff, 100.0f, "100 Hz" },
        { U::Hz, 999.4f, "999 Hz" }, { U::Hz, 1000.0f, "1.0 kHz" }, { U::Hz, 1234.0f, "1.2 kHz" },
        { U::Hz, 0.02f, "0.02 Hz" }, { U::Hz, 1.5f, "1.50 Hz" }, { U::Hz, 600.0f, "600 Hz" },
        { U::Hz, 10.0f, "10 Hz" }, { U::Hz, 18000.0f, "18.0 kHz" },
        { U::Ms, 0.5f, "0.5 ms" }, { U::Ms, 9.94f, "9.9 ms" }, { U::Ms, 10.0f, "10 ms" },
        { U::Ms, 150.0f, "150 ms" }, { U::Ms, 1500.0f, "1.50 s" }, { U::Ms, 1000.0f, "1.00 s" },
        { U::Db, 1.0f, "0.0 dB" }, { U::Db, 2.0f, "6.0 dB" }, { U::Db, 0.0f, "-inf" },
        { U::Db, 0.5f, "-6.0 dB" }, { U::Db, 0.0009f, "-inf" },
        { U::SignedPct, 0.35f, "+35 %" }, { U::SignedPct, -0.2f, "-20 %" }, { U::SignedPct, 0.0f, "0 %" },
        { U::SignedPct, 1.0f, "+100 %" },
        { U::Pct, 0.3f, "30 %" }, { U::Pct, 0.0f, "0 %" }, { U::Pct, 2.0f, "200 %" },
        { U::Pct, 0.125f, "12 %" }, // ties go to the even neighbour
        { U::Int, 16.0f, "16" }, { U::Int, 2.5f, "2" }, { U::Int, 3.5f, "4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::valueToText (c.unit, c.value), c.text) << "value " << c.value;
}

TEST_F (ParameterTest, HostTextsComeFromTheUnitKinds)
{
    const auto textOf = [this] (const char* id, float plain)
    {
        auto& p = param (id);
        // The plain value goes to normalised form and getText formats it again. Each text shows
        // the unit kind behind that parameter, and for f1Type the choice name at index 2.
        return p.getText (p.convertTo0to1 (plain), 64);
    };
    EXPECT_EQ (textOf ("basLas", 0), "Av");
    EXPECT_EQ (textOf ("basLas", 20), "20 Hz");
    EXPECT_EQ (textOf ("f1Cut", 18000), "18.0 kHz");
    EXPECT_EQ (textOf ("lfo1Rate", 0.02f), "0.02 Hz");
    EXPECT_EQ (textOf ("out", 2), "6.0 dB");
    EXPECT_EQ (textOf ("out", 0), "-inf");
    EXPECT_EQ (textOf ("m1Amt", -1), "-100 %");
    EXPECT_EQ (textOf ("eu1Steps", 16), "16");
    EXPECT_EQ (textOf ("eu1Decay", 1500), "1.50 s");
    EXPECT_EQ (textOf ("f1Type", 2), "Skrik");
}

TEST (TextToValue, KeepsDigitsSignAndPointOnly)
{
    // Only ASCII digits, sign and point are kept and joined. "1 2 3" gives 123, "-1e5" loses the e
    // and gives -15, and text with no digits gives 0. An overlong digit string is limited to
    // 3.0e38.
    const std::pair<const char*, float> cases[] = {
        { "50 %", 50.0f }, { "1.2 kHz", 1.2f }, { "-6 dB", -6.0f }, { "", 0.0f },
        { "Av", 0.0f }, { "abc", 0.0f }, { "  +35 %", 35.0f }, { "0.5 ms", 0.5f },
        { "1 2 3", 123.0f }, { "\xc3\xa5" "7\xe2\x80\x93" "2", 72.0f }, // letters and dashes outside ASCII are dropped
        { "\xef\xbc\x91\xef\xbc\x92", 0.0f },                                  // full-width digits are not digits
        { "-1e5", -15.0f }, { "99999999999999999999999999999999999999999", 3.0e38f },
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (kv::textToValue (juce::String::fromUTF8 (text)), value) << text;
}

TEST_F (ParameterTest, TypedTextIsTakenInThePlainUnitAndLimited)
{
    const auto typed = [this] (const char* id, const char* text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    };
    // Typed text is read in the parameter's plain unit without scaling and then limited to the
    // range. "1.2 kHz" gives 1.2, raised to f1Cut's start of 20. "-6 dB" gives -6, raised to out's
    // 0. "50 %" gives 50, lowered to mix's 1. "16.4" snaps to eu1Steps' step and gives 16.
    EXPECT_FLOAT_EQ (typed ("f1Cut", "1.2 kHz"), 20.0f);
    EXPECT_FLOAT_EQ (typed ("out", "-6 dB"), 0.0f);
    EXPECT_NEAR (typed ("f1Cut", "800 Hz"), 800.0f, 0.01f);
    EXPECT_FLOAT_EQ (typed ("eu1Steps", "16.4"), 16.0f);
    EXPECT_FLOAT_EQ (typed ("mix", "50 %"), 1.0f);
}

} // namespace
