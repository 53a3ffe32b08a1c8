// Saved chunks made to hurt: every one is refused without any change, or taken
// in a form that cannot hurt, and the audio after it stays finite. Each case
// runs on its own, so that a hang or crash names its chunk.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "plugin/StateGuard.h"

#include <cmath>
#include <functional>

namespace
{

// Saves the processor's whole state into a fresh block, so that two saves can be compared byte for
// byte.
juce::MemoryBlock save (KvorProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Hands the raw bytes and their size, cast to int, to the processor's restore, the same way a host
// passes a saved chunk.
void restore (KvorProcessor& p, const juce::MemoryBlock& m)
{
    p.setStateInformation (m.getData(), (int) m.getSize());
}

// Decodes a base64 literal into bytes; a failed decode records a test failure, but the block is
// still returned, so the case still runs.
juce::MemoryBlock fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.getMemoryBlock();
}

/** The framework's binary XML wrapping around raw UTF-8 bytes (not checked). */
juce::MemoryBlock wrap (const std::string& text)
{
    // Builds the wrapping by hand, so that any bytes, valid or not, can be placed inside it: a
    // 4-byte header value, a 4-byte length, the text and a trailing zero.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts only the text, not the terminator written after it.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    // The terminating zero marks the end of the text; BytesAfterTheTerminator relies on anything
    // after it being ignored.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Concatenates n copies of s; n of zero or less gives an empty string. For example,
// DeepNestingUnder64KiB is 7 + 9000*3 + 9000*4 + 8 = 63015 bytes, just under 65536.
std::string repeat (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// XML declaration plus a blank line, prepended only by the cases that need a prolog before the
// root.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

/** Everything a restore may change. */
struct Observed
{
    // One value per entry of p.params, in that order, so two snapshots line up index by index.
    std::vector<float> values;
    juce::String name;
    int index;
    float scale;
    bool hasB;
    std::vector<float> b;
    int changes;

    explicit Observed (KvorProcessor& p)
    {
        for (auto* param : p.params)
            values.push_back (p.getParam (param->paramID));
        name = p.getPresetName();
        index = p.getPresetIndex();
        scale = p.getUiScale();
        // getB fills b and reports whether there is anything to fill; both are kept so that a
        // change to either one shows.
        hasB = p.getB (b);
        // A refused restore must not bump this counter either, so it is part of the comparison.
        changes = p.changeCount.load();
    }

    // Exact equality with no tolerance: any change to a value, however small, counts as a change.
    bool operator== (const Observed& o) const
    {
        return values == o.values && name == o.name && index == o.index && scale == o.scale
               && hasB == o.hasB && b == o.b && changes == o.changes;
    }
};

/** One second of audio through p; the count of samples that are not finite. */
int nonFiniteInASecond (KvorProcessor& p)
{
    // Prepares afresh at 48 kHz; 100 blocks of 480 samples make exactly 48000 samples, one second.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // A fixed seed gives the same noise on every run; each sample lies in [-0.5, 0.5).
    juce::Random rnd (3);
    int bad = 0;
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (c, i, rnd.nextFloat() - 0.5f);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                bad += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;
    }
    // Counts over both channels, so the worst case is 96000.
    return bad;
}

//==============================================================================
// Chunks that must change nothing at all.
struct Refused
{
    const char* name;
    // Built only when the case runs, so whatever building or restoring a chunk does happens inside
    // that case's own test.
    std::function<juce::MemoryBlock()> chunk;
};

// Lets gtest print a case by its name instead of its raw bytes.
std::ostream& operator<< (std::ostream& o, const Refused& r) { return o << r.name; }

const Refused kRefused[] = {
    // Measured: JUCE's reader never returned (a processing instruction followed by text).
    { "ProcessingInstructionThenText", [] { return fromBase64 ("VkMyIRUAAAA8S1ZPUjI+PD9hPz54PC9LVk9SMj4A"); } },
    // Measured: memcpy with size -1, heap corruption.
    { "InvalidUtf8InAttribute", [] { return fromBase64 ("VkMyIRAAAAA8S1ZPUjIgYj0iMSCgIi8+AA=="); } },
    // Measured: heap read past the end of the buffer.
    { "TruncatedUtf8AtTheEnd", [] { return fromBase64 ("VkMyIQ4AAAA8S1ZPUjIgbmFtZT0i/w=="); } },
    // Measured: nested entities expanded for 35 s, then std::bad_alloc escaped.
    { "NestedEntities", [] {
          // Entity c expands to ten b's, each of which is ten a's, so the name would be a hundred
          // copies of a's text.
          return wrap (kDecl + "<!DOCTYPE KVOR2 [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<KVOR2 name=\"&c;\"/>");
      } },
    { "EntityDeclarationOnly", [] { return wrap ("<!DOCTYPE KVOR2 [<!ENTITY a \"x\">]><KVOR2 name=\"a\"/>"); } },
    // Measured: 100,000 nested elements overflowed the stack.
    { "HundredThousandNestedElements", [] { return wrap (repeat ("<KVOR2>", 100000) + repeat ("</KVOR2>", 100000)); } },
    { "DeepNestingUnder64KiB", [] { return wrap ("<KVOR2>" + repeat ("<a>", 9000) + repeat ("</a>", 9000) + "</KVOR2>"); } },
    { "ThirdLevel", [] { return wrap ("<KVOR2 name=\"x\"><PARAM id=\"out\" value=\"0.5\"><v/></PARAM></KVOR2>"); } },
    { "Over64KiB", [] { return wrap ("<KVOR2 name=\"" + std::string (70000, 'x') + "\"/>"); } },
    { "RepeatedAttribute", [] { return wrap ("<KVOR2 name=\"a\" name=\"b\"/>"); } },
    { "RepeatedAttributeOnAnEntry", [] { return wrap ("<KVOR2 name=\"a\"><PARAM id=\"out\" id=\"mix\" value=\"0.1\"/></KVOR2>"); } },
    { "ProcessingInstructionAfterDeclaration", [] { return wrap (kDecl + "<?php x?><KVOR2 name=\"a\"/>"); } },
    { "SecondDeclaration", [] { return wrap (kDecl + "<?xml version=\"1.0\"?><KVOR2 name=\"a\"/>"); } },
    { "Comment", [] { return wrap ("<KVOR2 name=\"a\"><!-- x --></KVOR2>"); } },
    { "Cdata", [] { return wrap ("<KVOR2 name=\"a\"><![CDATA[x]]></KVOR2>"); } },
    { "TextInTheRoot", [] { return wrap ("<KVOR2 name=\"a\">text</KVOR2>"); } },
    { "TwoRoots", [] { return wrap ("<KVOR2 name=\"a\"/><KVOR2 name=\"b\"/>"); } },
    { "UnknownEntity", [] { return wrap ("<KVOR2 name=\"&nbsp;\"/>"); } },
    { "ReferenceToNul", [] { return wrap ("<KVOR2 name=\"&#0;\"/>"); } },
    { "ReferenceBeyondUnicode", [] { return wrap ("<KVOR2 name=\"&#x110000;\"/>"); } },
    { "ReferenceToSurrogate", [] { return wrap ("<KVOR2 name=\"&#xD800;\"/>"); } },
    { "UnterminatedAttribute", [] { return wrap ("<KVOR2 name=\"a/>"); } },
    { "UnclosedRoot", [] { return wrap ("<KVOR2 name=\"a\"><PARAM id=\"out\" value=\"0.5\"/>"); } },
    { "MismatchedClose", [] { return wrap ("<KVOR2 name=\"a\"></KVOR3>"); } },
    { "OverlongUtf8", [] { return wrap ("<KVOR2 name=\"\xc0\xaf\"/>"); } },
    { "Utf8Surrogate", [] { return wrap ("<KVOR2 name=\"\xed\xa0\x80\"/>"); } },
    { "OtherRoot", [] { return wrap ("<KVOR3 name=\"a\"/>"); } },
};

struct RefusedChunk : ::testing::TestWithParam<Refused> {};

// Sets three pieces of state away from what a fresh processor has, so that a restore which
// silently resets to defaults also shows up as a change.
TEST_P (RefusedChunk, ChangesNothing)
{
    KvorProcessor proc;
    proc.setParam ("f1Cut", 321.0f);
    // A preset name and index of 12 are set, so both fields have something to lose.
    proc.setPreset ("Min egen", 12);
    proc.setUiScale (0.8f);
    const Observed before (proc);
    const auto chunk = GetParam().chunk();
    restore (proc, chunk);
    // The whole snapshot must match, including the change counter.
    EXPECT_TRUE (Observed (proc) == before);
    EXPECT_EQ (nonFiniteInASecond (proc), 0);
}

// Names each instance after its entry, so a hang or crash reports the chunk. gtest requires these
// names to be unique identifiers made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Hostile, RefusedChunk, ::testing::ValuesIn (kRefused),
                          [] (const auto& instance) { return std::string (instance.param.name); });

//==============================================================================
// Chunks that are taken, in a form that cannot hurt and that a save gives back unchanged.
struct Taken
{
    const char* name;
    std::function<juce::MemoryBlock()> chunk;
    // Runs the case's own expectations on the processor right after the restore.
    std::function<void (KvorProcessor&)> check;
};

std::ostream& operator<< (std::ostream& o, const Taken& t) { return o << t.name; }

const Taken kTaken[] = {
    // Measured: the NaN of the second entry reached the engine; a vowel voice read kVowels[INT_MIN].
    { "SecondEntryWithNaN",
      [] { return fromBase64 ("VkMyIWsAAAA8S1ZPUjI+PFBBUkFNIGlkPSJmMVR5cGUiIHZhbHVlPSI1Ii8+PFBBUkFNIGlkPSJmMU1vcnBoIiB2YWx1ZT0iMC41Ii8+"
                              "PFggaWQ9ImYxTW9ycGgiIHZhbHVlPSJuYW4iLz48L0tWT1IyPgA="); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("f1Type"), 5.0f); EXPECT_EQ (p.getParam ("f1Morph"), 0.5f); } },
    { "SecondParamEntryLoses",
      [] { return wrap ("<KVOR2><PARAM id=\"f1Type\" value=\"5\"/><PARAM id=\"f1Morph\" value=\"0.25\"/>"
                        "<PARAM id=\"f1Morph\" value=\"nan\"/><PARAM id=\"f1Type\" value=\"2\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("f1Type"), 5.0f); EXPECT_EQ (p.getParam ("f1Morph"), 0.25f); } },
    { "FirstParamEntryIsNaN",
      [] { return wrap ("<KVOR2><PARAM id=\"f1Type\" value=\"5\"/><PARAM id=\"f1Morph\" value=\"nan\"/>"
                        "<PARAM id=\"f1Morph\" value=\"0.25\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("f1Morph"), 0.0f); } }, // its default
    { "ValuesThatAreNotNumbers",
      [] { return wrap ("<KVOR2><PARAM id=\"mix\" value=\"abc\"/><PARAM id=\"fb\" value=\"1e999\"/>"
                        "<PARAM id=\"dub\" value=\"-inf\"/><PARAM id=\"out\" value=\"0.5x\"/><PARAM id=\"djup\" value=\"\"/></KVOR2>"); },
      [] (KvorProcessor& p)
      {
          EXPECT_EQ (p.getParam ("mix"), 1.0f);
          EXPECT_EQ (p.getParam ("fb"), 0.0f);
          EXPECT_EQ (p.getParam ("dub"), 0.0f);
          EXPECT_EQ (p.getParam ("out"), 1.0f);
          EXPECT_EQ (p.getParam ("djup"), 1.0f);
      } },
    // Measured: the chunk grew by one PARAM element on every save and load.
    { "OtherElementWithAParameterId",
      [] { return wrap ("<KVOR2><X id=\"out\" value=\"0.5\"/><PARAM id=\"out\" value=\"0.25\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("out"), 0.25f); } },
    { "OtherElementOnly",
      [] { return wrap ("<KVOR2><X id=\"out\" value=\"0.5\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("out"), 1.0f); } },
    // Measured: every later save wrote <kvor2>.
    { "LowerCaseRoot",
      [] { return wrap ("<kvor2 name=\"liten\"><PARAM id=\"mix\" value=\"0.5\"/></kvor2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getPresetName(), "liten"); EXPECT_EQ (p.getParam ("mix"), 0.5f); } },
    // Measured: a scale of 50 made a 64,000 x 43,200 editor.
    { "ScaleFifty", [] { return wrap ("<KVOR2 uiScale=\"50\"/>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); } },
    { "ScaleTen", [] { return wrap ("<KVOR2 uiScale=\"10.0\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); } },
    { "ScaleNegative", [] { return wrap ("<KVOR2 uiScale=\"-0.8\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); } },
    { "ScaleBelowTheRange", [] { return wrap ("<KVOR2 uiScale=\"0.5\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); } },
    { "ScaleNotANumber", [] { return wrap ("<KVOR2 uiScale=\"big\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); } },
    { "ScaleSmallest", [] { return wrap ("<KVOR2 uiScale=\"0.550000011920929\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.55f); } },
    { "ScaleLargest", [] { return wrap ("<KVOR2 uiScale=\"1.0\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 1.0f); } },
    { "ScaleWrittenByHand", [] { return wrap ("<KVOR2 uiScale=\"0.55\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.55f); } },
    // Text that JUCE's integer reading would negate past the int range.
    { "IndexAtTheIntLimit", [] { return wrap ("<KVOR2 index=\"-2147483648\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getPresetIndex(), 0); } },
    { "IndexBeyondInt", [] { return wrap ("<KVOR2 index=\"99999999999999999999\"/>"); }, [] (KvorProcessor& p) { EXPECT_EQ (p.getPresetIndex(), 299); } },
    { "ValueBeyondFloat", [] { return wrap ("<KVOR2><PARAM id=\"fb\" value=\"1e300\"/><PARAM id=\"f1Cut\" value=\"1e6\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getParam ("fb"), 0.0f); EXPECT_EQ (p.getParam ("f1Cut"), 18000.0f); } },
    // Found by the state fuzzer: exponents too long for the framework's number reader.
    { "LongExponents", [] { return wrap ("<KVOR2 uiScale=\"1e9997227630\" index=\"1e99999999999\" b=\"1e99999999999 \"><PARAM id=\"fb\" value=\"1e-99999999999\"/></KVOR2>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getUiScale(), 0.0f); EXPECT_EQ (p.getPresetIndex(), 0); EXPECT_EQ (p.getParam ("fb"), 0.0f); EXPECT_FALSE (p.getHasB()); } },
    { "NamedAndNumberedReferences",
      [] { return wrap (kDecl + "<KVOR2 name=\"a&amp;b&lt;&gt;&quot;&apos;&#229;&#xE5;\"/>"); },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getPresetName(), juce::String::fromUTF8 ("a&b<>\"'\xc3\xa5\xc3\xa5")); } },
    { "BytesAfterTheTerminator", // the text ends at its terminator
      [] { auto m = wrap ("<KVOR2 name=\"kort\"/>"); m.append ("junk", 4); return m; },
      [] (KvorProcessor& p) { EXPECT_EQ (p.getPresetName(), "kort"); } },
};

struct TakenChunk : ::testing::TestWithParam<Taken> {};

TEST_P (TakenChunk, IsTakenSafelyAndSavesToAFixedPoint)
{
    KvorProcessor proc;
    // A scale of 0.8 is set first; the Scale cases then expect 0.0, which shows that a bad scale
    // ends at 0.0 rather than keeping the earlier value.
    proc.setUiScale (0.8f);
    const int changes = proc.changeCount.load();
    restore (proc, GetParam().chunk());
    // Each taken chunk must count as exactly one change.
    EXPECT_EQ (proc.changeCount.load(), changes + 1);
    GetParam().check (proc);
    EXPECT_EQ (nonFiniteInASecond (proc), 0);

    const auto first = save (proc);
    // Skips the 8 header bytes, the two ints that wrap writes, and drops the trailing zero: size -
    // 9 bytes of text.
    const auto text = juce::String::fromUTF8 ((const char*) first.getData() + 8, (int) first.getSize() - 9);
    // The saved root is always the upper-case name, even after LowerCaseRoot was loaded.
    EXPECT_TRUE (text.contains ("<KVOR2 ")) << text;
    // The check ignores case, so any spelling of nan or inf in the saved text fails it.
    EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    int entries = 0;
    // Counts only the children that carry an id. Duplicate entries and foreign elements such as X
    // must not add to the total of 111, whatever the chunk held.
    for (auto* child : xml->getChildIterator())
        entries += child->hasAttribute ("id") ? 1 : 0;
    EXPECT_EQ (entries, 111);

    // A fresh processor that loads the first save must save the identical bytes: the state has
    // reached a fixed point after one round trip.
    KvorProcessor other;
    restore (other, first);
    const auto second = save (other);
    EXPECT_EQ (second, first);
    // Reloading into the same processor must also give the same bytes, so nothing from the earlier
    // load lingers.
    restore (proc, first);
    EXPECT_EQ (save (proc), first);
}

INSTANTIATE_TEST_SUITE_P (Hostile, TakenChunk, ::testing::ValuesIn (kTaken),
                          [] (const auto& instance) { return std::string (instance.param.name); });

//==============================================================================
TEST (StateGuardText, Utf8)
{
    // The false cases cover a lone continuation byte, sequences cut short, overlong forms, a
    // surrogate, a code point past the Unicode range and lead bytes that never start a sequence.
    const std::pair<const char*, bool> cases[] = {
        { "plain", true }, { "\xc3\x85ngande V\xc3\xa5g", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x8e\xb5", true },
        { "\xa0", false }, { "\xc3", false }, { "\xe2\x82", false }, { "\xc1\xbf", false }, { "\xe0\x9f\xbf", false },
        { "\xed\xbf\xbf", false }, { "\xf4\x90\x80\x80", false }, { "\xf5\x80\x80\x80", false }, { "\xff", false },
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ (kv::isValidUtf8 (text, std::strlen (text)), valid) << text;
}

TEST (StateGuardText, FiniteNumbers)
{
    // Surrounding spaces, a leading sign and a missing digit on one side of the point are
    // accepted. An exponent with leading zeros such as 1e0009 is accepted, while one that
    // overflows, or underflows like 2e-12345, is refused. Hex, a comma and trailing letters are
    // refused as well.
    const std::pair<const char*, bool> cases[] = {
        { "0", true }, { "-1.5", true }, { "1200.0", true }, { ".5", true }, { "5.", true }, { "1e-05", true },
        { " 2.5E+3 ", true }, { "+3", true }, { "", false }, { "-", false }, { ".", false }, { "nan", false },
        { "inf", false }, { "1e999", false }, { "1e0009", true }, { "1e99999999999", false }, { "2e-12345", false }, { "0x10", false }, { "1,5", false }, { "1e", false }, { "1.0f", false },
    };
    for (const auto& [text, finite] : cases)
    {
        // v starts defined; only the return value is checked, never the number written into v.
        double v = 0.0;
        EXPECT_EQ (kv::readFiniteNumber (text, v), finite) << text;
    }
}

} // namespace
