// The host state chunk: its byte layout, the round trip into a new instance,
// and restores that must change nothing (or only what they may).

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include <limits>

namespace
{

// Returns the chunk a host would store for p.
juce::MemoryBlock save (KvorProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Feeds the chunk back the way a host would.
void restore (KvorProcessor& p, const juce::MemoryBlock& m)
{
    p.setStateInformation (m.getData(), (int) m.getSize());
}

/** The framework's binary XML wrapping around arbitrary text. */
juce::MemoryBlock wrap (const juce::String& text, juce::uint32 magic = 0x21324356, std::optional<juce::uint32> length = {})
{
    // writeInt writes little-endian, giving the layout checked in ChunkByteLayout: 4-byte magic,
    // 4-byte length, the UTF-8 text and a closing zero byte.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    const auto utf8 = text.toStdString();
    // The length can be overridden to build chunks whose length field disagrees with the text, as
    // in the zero-length and oversized cases.
    out.writeInt ((int) length.value_or ((juce::uint32) utf8.size()));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Returns the chunk's XML as text, or an empty string when the framework cannot parse it.
juce::String xmlOf (const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

/** Everything a restore may change, to compare before and after. */
struct Observed
{
    // Plain values in the order of p.params.
    std::vector<float> values;
    juce::String name;
    int index;
    float scale;
    bool hasB;
    std::vector<float> b;
    // changeCount, which a successful restore raises by one, so an unchanged count shows that
    // nothing was applied.
    int changes;

    explicit Observed (KvorProcessor& p)
    {
        for (auto* param : p.params)
            values.push_back (p.getParam (param->paramID));
        name = p.getPresetName();
        index = p.getPresetIndex();
        scale = p.getUiScale();
        // hasB keeps getB's result and b the values it filled in.
        hasB = p.getB (b);
        changes = p.changeCount.load();
    }

    // Every item is compared, so a restore that changed any one of them fails.
    void expectSame (const Observed& o) const
    {
        EXPECT_EQ (values, o.values);
        EXPECT_EQ (name, o.name);
        EXPECT_EQ (index, o.index);
        EXPECT_EQ (scale, o.scale);
        EXPECT_EQ (hasB, o.hasB);
        EXPECT_EQ (b, o.b);
        EXPECT_EQ (changes, o.changes);
    }
};

struct StateTest : ::testing::Test
{
    KvorProcessor proc;

    /** Gives proc a setting that differs from a new instance everywhere that matters. */
    void changeEverything (KvorProcessor& p)
    {
        p.setParam ("f1Cut", 321.5f);
        p.setParam ("f2Type", 6.0f);
        p.setParam ("route", 3.0f);
        p.setParam ("frys", 1.0f);
        p.setParam ("m5Src", 4.0f);
        p.setParam ("m5Amt", -0.55f);
        p.setParam ("glid", 0.25f);
        p.setParam ("out", 0.5f);
        // setPreset sets the name and the factory index together.
        p.setPreset ("Min egen", 42);
        p.setUiScale (0.8f);
    }

    // Starts from the current values so only three entries differ; 2345.678 and -0.123456 test the
    // five-decimal text format.
    std::vector<float> someB()
    {
        std::vector<float> b;
        for (auto* param : proc.params)
            b.push_back (proc.getParam (param->paramID));
        b[(size_t) proc.indexOf ("f1Cut")] = 2345.678f;
        b[(size_t) proc.indexOf ("m1Amt")] = -0.123456f;
        b[(size_t) proc.indexOf ("f1Type")] = 4.0f;
        return b;
    }

    /** A valid chunk of proc with the XML text passed through edit. */
    juce::MemoryBlock edited (const std::function<void (juce::XmlElement&)>& edit)
    {
        // Parses the saved chunk to XML, lets edit change it and wraps it again with
        // copyXmlToBinary, so the edit reaches setStateInformation inside a well-formed chunk.
        auto xml = juce::AudioProcessor::getXmlFromBinary (save (proc).getData(), (int) save (proc).getSize());
        edit (*xml);
        juce::MemoryBlock m;
        juce::AudioProcessor::copyXmlToBinary (*xml, m);
        return m;
    }
};

//==============================================================================
TEST_F (StateTest, ChunkByteLayout)
{
    const auto m = save (proc);
    ASSERT_GT (m.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (m.getData());
    // The magic read as a little-endian int is 0x21324356, whose four bytes spell "VC2!" in memory
    // order.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text: the total size minus the 8 header bytes and the
    // closing zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) m.getSize() - 9);
    EXPECT_EQ (bytes[m.getSize() - 1], 0);

    // Decodes exactly the counted bytes, between the header and the closing zero.
    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) m.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 60);
    const auto body = text.fromFirstOccurrenceOf ("?>", false, false).trim();
    EXPECT_TRUE (body.startsWith ("<KVOR2 "));
    EXPECT_FALSE (body.containsChar ('\n')); // the root element on one line
}

TEST_F (StateTest, ChunkHoldsIdentityScaleBAndOneEntryPerParameter)
{
    proc.setUiScale (0.75f);
    auto xml = juce::AudioProcessor::getXmlFromBinary (save (proc).getData(), (int) save (proc).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KVOR2");
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 ("Ångande Våg"));
    EXPECT_EQ (xml->getIntAttribute ("index", -1), 0);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("uiScale"), 0.75);
    EXPECT_TRUE (xml->hasAttribute ("b"));
    // With no B, the attribute is still present but empty.
    EXPECT_EQ (xml->getStringAttribute ("b"), "");

    int entries = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++entries;
        const auto id = child->getStringAttribute ("id");
        EXPECT_GE (proc.indexOf (id), 0) << id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"), proc.getParam (id), 1e-6) << id;
    }
    // One PARAM child per parameter, 111 in all, each with a known ID and its current value.
    EXPECT_EQ (entries, 111);
}

TEST_F (StateTest, BTextHasFiveDecimalsAndATrailingSpace)
{
    proc.setB (someB());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (proc).getData(), (int) save (proc).getSize());
    const auto b = xml->getStringAttribute ("b");
    // Each value is written with five decimals and followed by a space. 2345.678f is stored as
    // about 2345.677979, so it prints as 2345.67798; -0.123456 rounds to -0.12346.
    EXPECT_TRUE (b.startsWith ("1.00000 4.00000 2345.67798 ")) << b.substring (0, 40);
    EXPECT_TRUE (b.endsWith (" "));
    EXPECT_TRUE (b.contains (" -0.12346 ")) << b;
    auto pieces = juce::StringArray::fromTokens (b, " ", "");
    pieces.removeEmptyStrings();
    // The trailing space leaves an empty token, which is removed before the 111 values are
    // counted.
    EXPECT_EQ (pieces.size(), 111);
}

TEST_F (StateTest, NewInstanceRoundTrip)
{
    KvorProcessor other;
    other.setParam ("f1Cut", 5000.0f); // overwritten by the restore
    const int changes = other.changeCount.load();
    restore (other, save (proc));

    for (auto* p : proc.params)
        EXPECT_EQ (other.getParam (p->paramID), proc.getParam (p->paramID)) << p->paramID;
    EXPECT_EQ (other.getPresetName(), juce::String::fromUTF8 ("Ångande Våg"));
    EXPECT_EQ (other.getPresetIndex(), 0);
    EXPECT_EQ (other.getUiScale(), 0.0f);
    EXPECT_FALSE (other.getHasB());
    // A successful restore raises changeCount exactly once.
    EXPECT_EQ (other.changeCount.load(), changes + 1);
}

TEST_F (StateTest, ChangedSettingWithBRoundTrips)
{
    changeEverything (proc);
    const auto b = someB();
    proc.setB (b);

    KvorProcessor other;
    restore (other, save (proc));

    for (auto* p : proc.params)
        EXPECT_EQ (other.getParam (p->paramID), proc.getParam (p->paramID)) << p->paramID;
    EXPECT_EQ (other.getPresetName(), "Min egen");
    EXPECT_EQ (other.getPresetIndex(), 42);
    EXPECT_FLOAT_EQ (other.getUiScale(), 0.8f);
    std::vector<float> restored;
    ASSERT_TRUE (other.getB (restored));
    ASSERT_EQ (restored.size(), b.size());
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR (restored[i], b[i], 0.5e-5f * std::max (1.0f, std::abs (b[i]))) << i;

    // The engine already has the restored setting.
    proc.prepareToPlay (48000.0, 16);
    other.prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    buffer.clear();
    // One block on the restored instance already uses route 3 and freeze on from the chunk.
    other.processBlock (buffer, midi);
    EXPECT_EQ (other.enginePatch.route, 3);
    EXPECT_TRUE (other.enginePatch.frys);
}

TEST_F (StateTest, SavingTwiceGivesTheSameChunk)
{
    changeEverything (proc);
    proc.setB (someB());
    // Saving the same state twice gives identical bytes.
    EXPECT_EQ (save (proc), save (proc));

    KvorProcessor other;
    restore (other, save (proc));
    // A chunk saved from the restored copy must carry the same XML text as the original.
    EXPECT_EQ (xmlOf (save (other)), xmlOf (save (proc)));
}

//==============================================================================
TEST_F (StateTest, BadChunksChangeNothing)
{
    changeEverything (proc);
    proc.setB (someB());
    // Records everything a restore may change.
    const Observed before (proc);

    // A setting that differs from proc's, so a partial restore would show.
    KvorProcessor donor;
    // The donor is a new instance, so its chunk differs from proc's changed setting and any
    // partial restore would show.
    const auto good = save (donor);
    // The text between the 8-byte header and the closing zero, used to build the wrapped variants.
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    struct Case { const char* what; juce::MemoryBlock chunk; };
    std::vector<Case> cases;
    // The cases range from chunks too short to hold a header, through bad header fields, to
    // well-formed wrapping around text that is not this processor's XML.
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "garbage", juce::MemoryBlock ("\x01\x02 not a chunk at all, just some bytes", 36) });
    cases.push_back ({ "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    cases.push_back ({ "wrong magic", wrap (goodText, 0x21324357) });
    cases.push_back ({ "zero length", wrap (goodText, 0x21324356, 0u) });
    cases.push_back ({ "not XML", wrap ("this is not xml") });
    cases.push_back ({ "XML without a root", wrap ("<?xml version=\"1.0\"?>") });
    cases.push_back ({ "other root", wrap (goodText.replace ("KVOR2", "KVOR3")) });
    cases.push_back ({ "other plug-in", wrap ("<PLUGIN name=\"x\"><PARAM id=\"f1Cut\" value=\"50\"/></PLUGIN>") });

    for (const auto& c : cases)
    {
        // Each rejected chunk must leave every observed item, changeCount included, exactly as
        // before.
        proc.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        SCOPED_TRACE (c.what);
        Observed (proc).expectSame (before);
    }

    // A null pointer with a nonzero size must also be rejected.
    proc.setStateInformation (nullptr, 100);
    Observed (proc).expectSame (before);
}

TEST_F (StateTest, RootNameIgnoresCase)
{
    KvorProcessor donor;
    donor.setParam ("f1Cut", 777.0f);
    donor.setPreset ("Liten", 7);
    const auto good = save (donor);
    const auto text = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);
    // A root tag in lower case is still accepted, and the parameters, name and index are restored
    // from it.
    restore (proc, wrap (text.replace ("KVOR2", "kvor2")));
    EXPECT_NEAR (proc.getParam ("f1Cut"), 777.0f, 0.01f);
    EXPECT_EQ (proc.getPresetName(), "Liten");
    EXPECT_EQ (proc.getPresetIndex(), 7);
}

TEST_F (StateTest, LengthFieldLongerThanTheChunkReadsWhatIsThere)
{
    KvorProcessor donor;
    donor.setParam ("mix", 0.3f);
    const auto good = save (donor);
    const auto text = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);
    // A length field of 0xfffffff0, far beyond the data, still lets the restore take mix from the
    // text that is there.
    restore (proc, wrap (text, 0x21324356, 0xfffffff0u));
    EXPECT_NEAR (proc.getParam ("mix"), 0.3f, 1e-6f);
}

TEST_F (StateTest, BWithTheWrongCountLeavesNoB)
{
    proc.setB (someB());
    const auto chunk = edited ([] (juce::XmlElement& x)
    {
        auto pieces = juce::StringArray::fromTokens (x.getStringAttribute ("b"), " ", "");
        pieces.removeEmptyStrings();
        // Drops one of the 111 values, leaving 110.
        pieces.remove (110);
        x.setAttribute ("b", pieces.joinIntoString (" ") + " ");
        x.setAttribute ("name", "Kortare");
        x.setAttribute ("f1Cut", "ignored"); // extra attributes are kept, not read
    });

    KvorProcessor other;
    other.setB (someB());
    other.setParam ("f1Cut", 99.0f);
    restore (other, chunk);
    // A B with the wrong count is dropped, and the instance's own earlier B is gone too, while the
    // name still comes from the chunk.
    EXPECT_FALSE (other.getHasB());
    EXPECT_EQ (other.getPresetName(), "Kortare");
    // f1Cut still comes from its PARAM entry, not from the extra attribute.
    EXPECT_EQ (other.getParam ("f1Cut"), proc.getParam ("f1Cut"));
}

TEST_F (StateTest, BWithANonFiniteValueLeavesNoB)
{
    for (const char* bad : { "nan", "inf", "-inf", "1e999" })
    {
        proc.setB (someB());
        const auto chunk = edited ([bad] (juce::XmlElement& x)
        {
            auto pieces = juce::StringArray::fromTokens (x.getStringAttribute ("b"), " ", "");
            pieces.removeEmptyStrings();
            // Replaces the third token, the one printed as 2345.67798 above.
            pieces.set (2, bad);
            x.setAttribute ("b", pieces.joinIntoString (" ") + " ");
        });
        KvorProcessor other;
        other.setB (someB());
        restore (other, chunk);
        // Any non-finite value, including 1e999, which overflows a float, drops the whole B.
        EXPECT_FALSE (other.getHasB()) << bad;
    }
}

TEST_F (StateTest, RestoredBIsMadeLegalForEveryParameter)
{
    proc.setB (someB());
    const auto chunk = edited ([this] (juce::XmlElement& x)
    {
        auto pieces = juce::StringArray::fromTokens (x.getStringAttribute ("b"), " ", "");
        pieces.removeEmptyStrings();
        pieces.set (proc.indexOf ("f1Type"), "2.4");
        pieces.set (proc.indexOf ("f1Cut"), "99999");
        pieces.set (proc.indexOf ("eu1Steps"), "-7");
        pieces.set (proc.indexOf ("basLas"), "12.5");
        pieces.set (proc.indexOf ("m1Amt"), "3");
        pieces.set (proc.indexOf ("f1On"), "0.7");
        // This time the text has no trailing space, and it must still parse.
        x.setAttribute ("b", pieces.joinIntoString (" "));
    });
    KvorProcessor other;
    restore (other, chunk);
    std::vector<float> b;
    ASSERT_TRUE (other.getB (b));
    // Each B entry passes through the same rules as setParam: 2.4 to 2, 99999 to 18000, -7 to 1,
    // 12.5 to 12, 3 to 1 and 0.7 to 1.
    EXPECT_EQ (b[(size_t) other.indexOf ("f1Type")], 2.0f);
    EXPECT_EQ (b[(size_t) other.indexOf ("f1Cut")], 18000.0f);
    EXPECT_EQ (b[(size_t) other.indexOf ("eu1Steps")], 1.0f);
    EXPECT_EQ (b[(size_t) other.indexOf ("basLas")], 12.0f);
    EXPECT_EQ (b[(size_t) other.indexOf ("m1Amt")], 1.0f);
    EXPECT_EQ (b[(size_t) other.indexOf ("f1On")], 1.0f);
}

TEST_F (StateTest, MissingAttributesAndEntriesTakeTheirDefaults)
{
    proc.setUiScale (0.9f);
    proc.setParam ("out", 0.25f);
    proc.setParam ("f1Res", 0.9f);
    const auto chunk = edited ([] (juce::XmlElement& x)
    {
        x.removeAttribute ("uiScale");
        x.removeAttribute ("name");
        x.removeAttribute ("index");
        x.removeAttribute ("b");
        for (auto* child : x.getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") == "out")
            {
                x.removeChildElement (child, true);
                break;
            }
        }
        for (auto* child : x.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "f1Res")
                child->removeAttribute ("value");
        // A PARAM entry with an unknown ID, which the restore must skip.
        auto* stranger = x.createNewChildElement ("PARAM");
        stranger->setAttribute ("id", "notAParameter");
        stranger->setAttribute ("value", 5.0);
    });

    KvorProcessor other;
    other.setParam ("out", 1.7f);
    other.setParam ("f1Res", 0.1f);
    other.setUiScale (0.6f);
    other.setPreset ("X", 5);
    other.setB (someB());
    restore (other, chunk);

    // A missing PARAM entry or value takes the parameter's default (out 1.0, f1Res 0.3), not the
    // instance's earlier value. A missing name and index give "" and 0, and a missing b leaves no
    // B.
    EXPECT_EQ (other.getParam ("out"), 1.0f);
    EXPECT_FLOAT_EQ (other.getParam ("f1Res"), 0.3f);
    EXPECT_FLOAT_EQ (other.getUiScale(), 0.6f); // no scale in the chunk (a host preset): the editor keeps its own
    EXPECT_EQ (other.getPresetName(), "");
    EXPECT_EQ (other.getPresetIndex(), 0);
    EXPECT_FALSE (other.getHasB());
}

TEST_F (StateTest, RestoredIndexIsLimitedToTheFactoryList)
{
    // The index is clamped to 0..299, and text that does not parse as a number reads as 0.
    const std::pair<const char*, int> cases[] = {
        { "299", 299 }, { "300", 299 }, { "123456", 299 }, { "-1", 0 }, { "-99999", 0 }, { "oops", 0 },
    };
    for (const auto& [text, expected] : cases)
    {
        // The init-capture copies the structured binding, which a lambda cannot capture directly
        // before C++20.
        const auto chunk = edited ([text = text] (juce::XmlElement& x) { x.setAttribute ("index", text); });
        KvorProcessor other;
        restore (other, chunk);
        EXPECT_EQ (other.getPresetIndex(), expected) << text;
    }
}

TEST_F (StateTest, NonFiniteValuesInTheChunkAreNotTaken)
{
    const auto chunk = edited ([] (juce::XmlElement& x)
    {
        x.setAttribute ("uiScale", "nan");
        for (auto* child : x.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "f1Cut")
                child->setAttribute ("value", "inf");
    });
    KvorProcessor other;
    other.setParam ("f1Cut", 400.0f);
    restore (other, chunk);
    // The NaN scale is not taken, so the new instance keeps 0; the infinite cutoff is replaced by
    // the default 1200, not by the 400 set before.
    EXPECT_EQ (other.getUiScale(), 0.0f);
    EXPECT_NEAR (other.getParam ("f1Cut"), 1200.0f, 0.01f); // its default
}

TEST_F (StateTest, OutOfRangeParameterValuesAreLimited)
{
    const auto chunk = edited ([] (juce::XmlElement& x)
    {
        for (auto* child : x.getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") == "f1Cut") child->setAttribute ("value", 1.0e6);
            if (child->getStringAttribute ("id") == "route") child->setAttribute ("value", 17);
        }
    });
    KvorProcessor other;
    restore (other, chunk);
    // Out-of-range values are clamped: 1e6 to 18000 and route 17 to 3.
    EXPECT_EQ (other.getParam ("f1Cut"), 18000.0f);
    EXPECT_EQ (other.getParam ("route"), 3.0f);
}

TEST_F (StateTest, RestoreLeavesTheUndoHistoryAlone)
{
    // pushUndo adds one entry; the restore must neither add nor remove any.
    proc.pushUndo();
    const auto depth = proc.undoStack.size();
    KvorProcessor donor;
    restore (proc, save (donor));
    EXPECT_EQ (proc.undoStack.size(), depth);
}

} // namespace
