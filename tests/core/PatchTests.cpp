// The patch record's two passes against a plain map of parameter values:
// conversions, the slot rule and the order of the writes.

#include <gtest/gtest.h>
#include "model/Patch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

/** Plain parameter values by ID; unknown IDs read as 0. */
struct Store
{
    // Every get and set is logged in order, so tests can count the IDs the passes touch and check
    // the order of writes.
    std::map<std::string, float> values;
    std::vector<std::string> reads, writes;

    // Logs the ID before the lookup, so reads of IDs missing from the map are counted too.
    float get (const juce::String& id)
    {
        reads.push_back (id.toStdString());
        const auto it = values.find (id.toStdString());
        return it == values.end() ? 0.0f : it->second;
    }

    void set (const juce::String& id, float v)
    {
        writes.push_back (id.toStdString());
        values[id.toStdString()] = v;
    }

    // Starts from a default Patch and lets readPatch pull each value through get.
    kv::Patch read()
    {
        kv::Patch p;
        kv::readPatch (p, [this] (const juce::String& id) { return get (id); });
        return p;
    }

    void write (const kv::Patch& p)
    {
        kv::writePatch (p, [this] (const juce::String& id, float v) { set (id, v); });
    }
};

TEST (PatchIds, NumberedIdsAreOneBased)
{
    // Index 0 gives "f1" and index 11 gives "m12".
    EXPECT_EQ (kv::fId (0, "Cut"), "f1Cut");
    EXPECT_EQ (kv::fId (1, "On"), "f2On");
    EXPECT_EQ (kv::slotId (0, "Src"), "m1Src");
    EXPECT_EQ (kv::slotId (11, "Amt"), "m12Amt");
}

TEST (PatchRead, SwitchesChoicesAndTimes)
{
    Store s;
    s.values = {
        { "f1On", 0.5f }, { "f2On", 0.51f }, { "f1Type", 2.5f }, { "f2Type", 3.5f },
        { "route", 1.49f }, { "eu1Steps", 0.2f }, { "eu2Steps", 16.0f }, { "eu3Hits", 32.0f },
        { "eu1Decay", 150.0f }, { "kickDecay", 180.0f }, { "folAtt", 0.5f }, { "folRel", 1000.0f },
        { "lfo1Sync", 1.0f }, { "lfo2Beats", 6.5f }, { "stegLen", 16.0f }, { "frys", 0.6f },
        { "f1Cut", 1234.5f }, { "out", 0.5f }, { "djup", 2.0f },
    };
    const auto p = s.read();
    EXPECT_FALSE (p.f[0].on); // on only above 0.5
    EXPECT_TRUE (p.f[1].on);
    EXPECT_EQ (p.f[0].type, 2); // ties to the even neighbour
    EXPECT_EQ (p.f[1].type, 4);
    EXPECT_EQ (p.route, 1);
    EXPECT_EQ (p.eu[0].steps, 1); // never below one step
    EXPECT_EQ (p.eu[1].steps, 16);
    EXPECT_EQ (p.eu[2].hits, 32);
    // Times are stored in milliseconds and read as seconds: 150 becomes 0.15 and 0.5 becomes
    // 0.0005.
    EXPECT_FLOAT_EQ (p.eu[0].decay, 0.15f);
    EXPECT_FLOAT_EQ (p.kickDecay, 0.18f);
    EXPECT_FLOAT_EQ (p.folAtt, 0.0005f);
    EXPECT_FLOAT_EQ (p.folRel, 1.0f);
    EXPECT_TRUE (p.lfo[0].sync);
    // 6.5 rounds to the even neighbour, 6.
    EXPECT_EQ (p.lfo[1].beats, 6);
    EXPECT_EQ (p.stegLen, 16);
    EXPECT_TRUE (p.frys);
    EXPECT_EQ (p.f[0].cut, 1234.5f);
    EXPECT_EQ (p.out, 0.5f);
    EXPECT_EQ (p.djup, 2.0f);
}

TEST (PatchRead, SlotRule)
{
    Store s;
    s.values = {
        { "m1Src", 0.0f }, { "m1Dst", 5.0f }, { "m1Amt", 0.5f },   // "-": no source, amount ignored
        { "m2Src", 1.0f }, { "m2Dst", 13.0f }, { "m2Amt", -0.3f }, // "LFO 1"
        { "m3Src", 9.0f }, { "m3Dst", 2.0f }, { "m3Amt", 1.0f },   // "Slump"
        { "m4Src", 0.4f }, { "m4Dst", 7.0f }, { "m4Amt", 1.0f },   // rounds to "-"
    };
    const auto p = s.read();
    EXPECT_EQ (p.mod[0].src, -1);
    EXPECT_EQ (p.mod[0].dst, 5);
    EXPECT_EQ (p.mod[0].amt, 0.0f);
    EXPECT_EQ (p.mod[1].src, 0);
    EXPECT_EQ (p.mod[1].dst, 13);
    EXPECT_FLOAT_EQ (p.mod[1].amt, -0.3f);
    // A stored source number is one above its index: 9 reads as 8, 1 as 0, and 0 means no source
    // (-1).
    EXPECT_EQ (p.mod[2].src, 8);
    // 0.4 rounds to 0, so this slot is empty and its amount is skipped.
    EXPECT_EQ (p.mod[3].src, -1);

    // The amount of an empty slot is never read.
    EXPECT_EQ (std::count (s.reads.begin(), s.reads.end(), "m1Amt"), 0);
    EXPECT_EQ (std::count (s.reads.begin(), s.reads.end(), "m4Amt"), 0);
    EXPECT_EQ (std::count (s.reads.begin(), s.reads.end(), "m2Amt"), 1);
}

TEST (PatchRead, ReadsEveryParameterButGlideOnce)
{
    Store s;
    // With a source in every slot no amount is skipped, so the total count below covers every
    // parameter.
    for (int i = 0; i < 12; ++i)
        s.values[kv::slotId (i, "Src").toStdString()] = 1.0f; // every amount is read
    s.read();
    // 110 reads, and the sorted list below has no neighbours alike, so no ID is read twice.
    EXPECT_EQ (s.reads.size(), 110u);
    EXPECT_EQ (std::count (s.reads.begin(), s.reads.end(), "glid"), 0);
    std::vector<std::string> sorted = s.reads;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (std::adjacent_find (sorted.begin(), sorted.end()), sorted.end());
}

TEST (PatchWrite, SlotRuleAndUnits)
{
    kv::Patch p = Store().read();
    p.mod[0] = { 5, 3, 0.0f };   // a source without amount: written empty, target kept
    p.mod[1] = { -1, 4, 0.5f };  // an amount without source stays without source
    p.mod[2] = { 8, 13, -0.25f };
    p.eu[1].decay = 0.3f;
    p.kickDecay = 0.25f;
    p.f[0].on = true;
    p.lfo[1].sync = false;

    Store s;
    s.write (p);
    // A source with amount 0 is written as source 0, no source, while its target is still written.
    EXPECT_EQ (s.values["m1Src"], 0.0f);
    EXPECT_EQ (s.values["m1Dst"], 3.0f);
    EXPECT_EQ (s.values["m1Amt"], 0.0f);
    // Source -1 is written as 0; its amount 0.5 is still written.
    EXPECT_EQ (s.values["m2Src"], 0.0f);
    EXPECT_EQ (s.values["m2Amt"], 0.5f);
    // Index 8 is written back as 9.
    EXPECT_EQ (s.values["m3Src"], 9.0f);
    EXPECT_EQ (s.values["m3Dst"], 13.0f);
    EXPECT_EQ (s.values["m3Amt"], -0.25f);
    // Seconds are written as milliseconds: 0.3 becomes 300.
    EXPECT_FLOAT_EQ (s.values["eu2Decay"], 300.0f);
    EXPECT_FLOAT_EQ (s.values["kickDecay"], 250.0f);
    EXPECT_EQ (s.values["f1On"], 1.0f);
    EXPECT_EQ (s.values["lfo2Sync"], 0.0f);
}

TEST (PatchWrite, OrderLeavesOutFreezeDepthAndGlide)
{
    Store s;
    s.write (kv::Patch {});
    // 108 writes: the 110 IDs that are read, less frys and djup, which are read but never written.
    ASSERT_EQ (s.writes.size(), 108u);
    EXPECT_EQ (s.writes.front(), "f1On");
    // Each filter has five IDs, so f2On follows f1 at index 5 and route comes at 10.
    EXPECT_EQ (s.writes[5], "f2On");
    EXPECT_EQ (s.writes[10], "route");
    EXPECT_EQ (s.writes[19], "dubTone");
    EXPECT_EQ (s.writes[20], "lfo1Shape");
    EXPECT_EQ (s.writes[46], "magi");
    EXPECT_EQ (s.writes[50], "steg1");
    // Twelve slots of three IDs take indices 69 to 104, so mix follows at 105.
    EXPECT_EQ (s.writes[69], "m1Src");
    EXPECT_EQ (s.writes[104], "m12Amt");
    EXPECT_EQ (s.writes[105], "mix");
    EXPECT_EQ (s.writes.back(), "out");
    for (const char* id : { "frys", "djup", "glid" })
        EXPECT_EQ (std::count (s.writes.begin(), s.writes.end(), id), 0) << id;
}

TEST (PatchWrite, ReadBackGivesTheSamePatch)
{
    kv::Patch p = Store().read();
    p.f[1] = { true, 6, 5000.0f, 0.1f, 0.9f };
    p.route = 3;
    p.grusPos = 2;
    p.lfo[0] = { 4, false, 7, 3.0f };
    p.eu[2] = { false, 7, 3, 2, 4, 0.5f };
    p.steg[15] = 1.0f;
    p.mod[11] = { 8, 12, -1.0f };
    p.width = 1.5f;
    p.frys = true;

    Store s;
    s.write (p);
    // Freeze is left out of the write, so it is put into the store by hand before reading back.
    s.values["frys"] = 1.0f;
    const auto q = s.read();
    EXPECT_EQ (q.f[1].type, 6);
    EXPECT_EQ (q.f[1].cut, 5000.0f);
    EXPECT_EQ (q.route, 3);
    EXPECT_EQ (q.grusPos, 2);
    EXPECT_EQ (q.lfo[0].shape, 4);
    EXPECT_FALSE (q.lfo[0].sync);
    EXPECT_EQ (q.lfo[0].beats, 7);
    EXPECT_FALSE (q.eu[2].on);
    EXPECT_EQ (q.eu[2].steps, 7);
    EXPECT_EQ (q.eu[2].rate, 4);
    EXPECT_FLOAT_EQ (q.eu[2].decay, 0.5f);
    EXPECT_EQ (q.steg[15], 1.0f);
    EXPECT_EQ (q.mod[11].src, 8);
    EXPECT_EQ (q.mod[11].dst, 12);
    EXPECT_EQ (q.mod[11].amt, -1.0f);
    EXPECT_EQ (q.width, 1.5f);
}

} // namespace

// The parameter table: unique IDs, legal rows, and the groups the patch reader
// walks by position hold the IDs the rest of the plug-in composes.
TEST (ParamTable, RowsAreConsistent)
{
    // A duplicate ID makes insert return false in its second member.
    std::set<std::string> ids;
    for (const auto& p : kv::kParams)
    {
        SCOPED_TRACE (p.id);
        EXPECT_TRUE (ids.insert (p.id).second);
        EXPECT_LT (p.start, p.end);
        EXPECT_GE (p.def, p.start);
        EXPECT_LE (p.def, p.end);
        EXPECT_GT (p.skew, 0.0f);
        // Only choice rows name a list, and only float rows carry a unit.
        EXPECT_EQ (p.kind == kv::ParamKind::Choice, p.choices != kv::Choices::None);
        EXPECT_EQ (p.kind == kv::ParamKind::Float, p.unit != kv::U::None);
        // Switches and choices must default to a whole value.
        if (p.kind != kv::ParamKind::Float)
            EXPECT_EQ (p.def, std::round (p.def));
        // paramIndex must give each row's own position in the table; an unknown ID gives -1.
        EXPECT_EQ (kv::paramIndex (p.id), (int) (&p - kv::kParams));
    }
    EXPECT_EQ (kv::paramIndex ("nope"), -1);

    // Looks up the ID of the nth group after the row first, where each group is size rows long.
    const auto idAt = [] (kv::P first, int n, int size) { return std::string (kv::param (kv::nthParam (first, n, size)).id); };
    for (int n = 0; n < 2; ++n)
        for (const char* s : { "On", "Type", "Cut", "Res", "Morph" })
            EXPECT_EQ (idAt ((kv::P) kv::paramIndex (std::string ("f1") + s), n, kv::kFilterParams), kv::fId (n, s).toStdString());
    for (int k = 0; k < 2; ++k)
        for (const char* s : { "Shape", "Sync", "Beats", "Rate" })
            EXPECT_EQ (idAt ((kv::P) kv::paramIndex (std::string ("lfo1") + s), k, kv::kLfoParams), "lfo" + std::to_string (k + 1) + s);
    for (int j = 0; j < 3; ++j)
        for (const char* s : { "On", "Steps", "Hits", "Rot", "Rate", "Decay" })
            EXPECT_EQ (idAt ((kv::P) kv::paramIndex (std::string ("eu1") + s), j, kv::kRhythmParams), "eu" + std::to_string (j + 1) + s);
    // The sixteen step rows follow each other one by one, a group size of 1.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (idAt (kv::P::steg1, i, 1), "steg" + std::to_string (i + 1));
    for (int s = 0; s < 12; ++s)
        for (const char* f : { "Src", "Dst", "Amt" })
            EXPECT_EQ (idAt ((kv::P) kv::paramIndex (std::string ("m1") + f), s, kv::kSlotParams), kv::slotId (s, f).toStdString());

    struct ListCase { kv::Choices list; int items; };
    // Each choice list has the number of entries given here; None has none.
    for (auto c : { ListCase { kv::Choices::Filter, 7 }, ListCase { kv::Choices::Route, 4 }, ListCase { kv::Choices::GrusPos, 3 },
                    ListCase { kv::Choices::GrusType, 4 }, ListCase { kv::Choices::DubTime, 6 }, ListCase { kv::Choices::LfoShape, 6 },
                    ListCase { kv::Choices::Beat, 8 }, ListCase { kv::Choices::EuRate, 5 }, ListCase { kv::Choices::Source, 10 },
                    ListCase { kv::Choices::Target, 14 }, ListCase { kv::Choices::None, 0 } })
        EXPECT_EQ (kv::choiceCount (c.list), c.items) << (int) c.list;
}
