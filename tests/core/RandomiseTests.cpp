/*
 * Checks how the randomiser mixes a generated patch into the current one. `changed` lists by name
 * every record field in which two patches differ. `allDifferentFrom` builds a patch that differs
 * from the generated one in all of those fields. Copying each dice section from the generated
 * patch must then change exactly that section's names. Further tests pin the dub floor of a
 * quarter, the output limits of the whole dice, the fields and resonance cap of the B variation,
 * how many draws a dice consumes, how seeds and categories spread, and the name helpers.
 */
#include <gtest/gtest.h>
#include "model/Factory.h"
#include "model/Randomise.h"

#include <set>
#include <string>

namespace
{
    // Names of the record fields in which a and b differ, in the parameter naming.
    std::set<std::string> changed (const kv::Patch& a, const kv::Patch& b)
    {
        std::set<std::string> out;
        // A generic lambda, so one helper compares bools, ints and floats alike. A name goes in
        // only when the two values are unequal, and the set keeps the names sorted and unique.
        const auto cmp = [&] (const std::string& name, auto x, auto y) {
            if (x != y)
                out.insert (name);
        };
        for (int n = 0; n < 2; ++n)
        {
            // Indices are shown one-based, so index 0 becomes f1 and the names match the parameter
            // IDs that the expectations below spell out.
            const auto pre = "f" + std::to_string (n + 1);
            cmp (pre + "On", a.f[n].on, b.f[n].on);
            cmp (pre + "Type", a.f[n].type, b.f[n].type);
            cmp (pre + "Cut", a.f[n].cut, b.f[n].cut);
            cmp (pre + "Res", a.f[n].res, b.f[n].res);
            cmp (pre + "Morph", a.f[n].morph, b.f[n].morph);
        }
        cmp ("route", a.route, b.route);
        cmp ("splitHz", a.splitHz, b.splitHz);
        cmp ("fb", a.fb, b.fb);
        cmp ("basLas", a.basLas, b.basLas);
        cmp ("grus", a.grus, b.grus);
        cmp ("grusPos", a.grusPos, b.grusPos);
        cmp ("grusType", a.grusType, b.grusType);
        cmp ("dub", a.dub, b.dub);
        cmp ("dubTime", a.dubTime, b.dubTime);
        cmp ("dubTone", a.dubTone, b.dubTone);
        cmp ("frys", a.frys, b.frys);
        for (int k = 0; k < 2; ++k)
        {
            const auto pre = "lfo" + std::to_string (k + 1);
            cmp (pre + "Shape", a.lfo[k].shape, b.lfo[k].shape);
            cmp (pre + "Sync", a.lfo[k].sync, b.lfo[k].sync);
            cmp (pre + "Beats", a.lfo[k].beats, b.lfo[k].beats);
            cmp (pre + "Rate", a.lfo[k].rate, b.lfo[k].rate);
        }
        for (int j = 0; j < 3; ++j)
        {
            const auto pre = "eu" + std::to_string (j + 1);
            cmp (pre + "On", a.eu[j].on, b.eu[j].on);
            cmp (pre + "Steps", a.eu[j].steps, b.eu[j].steps);
            cmp (pre + "Hits", a.eu[j].hits, b.eu[j].hits);
            cmp (pre + "Rot", a.eu[j].rot, b.eu[j].rot);
            cmp (pre + "Rate", a.eu[j].rate, b.eu[j].rate);
            cmp (pre + "Decay", a.eu[j].decay, b.eu[j].decay);
        }
        cmp ("magi", a.magi, b.magi);
        cmp ("kickDecay", a.kickDecay, b.kickDecay);
        cmp ("folAtt", a.folAtt, b.folAtt);
        cmp ("folRel", a.folRel, b.folRel);
        for (int i = 0; i < 16; ++i)
            cmp ("steg" + std::to_string (i + 1), a.steg[i], b.steg[i]);
        cmp ("stegLen", a.stegLen, b.stegLen);
        cmp ("stegRate", a.stegRate, b.stegRate);
        cmp ("stegGlide", a.stegGlide, b.stegGlide);
        for (int s = 0; s < 12; ++s)
        {
            const auto pre = "m" + std::to_string (s + 1);
            cmp (pre + "Src", a.mod[s].src, b.mod[s].src);
            cmp (pre + "Dst", a.mod[s].dst, b.mod[s].dst);
            cmp (pre + "Amt", a.mod[s].amt, b.mod[s].amt);
        }
        cmp ("djup", a.djup, b.djup);
        cmp ("mix", a.mix, b.mix);
        cmp ("width", a.width, b.width);
        cmp ("out", a.out, b.out);
        return out;
    }

    // Builds each prefix, one-based index and suffix in turn. For example, "f", count 1 and
    // suffixes On and Type give f1On and f1Type. An empty suffix, as used for steg, gives just the
    // numbered prefix.
    std::set<std::string> numbered (const char* pre, int count, std::initializer_list<const char*> suffixes)
    {
        std::set<std::string> out;
        for (int i = 1; i <= count; ++i)
            for (auto* s : suffixes)
                out.insert (pre + std::to_string (i) + s);
        return out;
    }

    // Union of the sets; a name that appears in several sets is kept once.
    std::set<std::string> join (std::initializer_list<std::set<std::string>> sets)
    {
        std::set<std::string> out;
        for (const auto& s : sets)
            out.insert (s.begin(), s.end());
        return out;
    }

    // A current setting whose every field differs from the generated one.
    kv::Patch allDifferentFrom (const kv::Patch& g)
    {
        // Starts from a copy so that each field gets exactly one nudge. Bools are inverted, and
        // choice-like ints step by one and wrap modulo a fixed count. Numbers get small offsets.
        kv::Patch p = g;
        for (auto& f : p.f)
        {
            f.on = ! f.on; f.type = (f.type + 1) % 7; f.cut += 1; f.res += 0.01f; f.morph += 0.01f;
        }
        p.route = (p.route + 1) % 4; p.splitHz += 1; p.fb += 0.01f; p.basLas += 1; p.grus += 0.01f;
        p.grusPos = (p.grusPos + 1) % 3; p.grusType = (p.grusType + 1) % 4;
        p.dub += 0.01f; p.dubTime = (p.dubTime + 1) % 6; p.dubTone += 0.01f; p.frys = ! p.frys;
        for (auto& l : p.lfo)
        {
            l.shape = (l.shape + 1) % 6; l.sync = ! l.sync; l.beats = (l.beats + 1) % 8; l.rate += 0.1f;
        }
        for (auto& e : p.eu)
        {
            e.on = ! e.on; e.steps += 1; e.hits += 1; e.rot += 1; e.rate = (e.rate + 1) % 5; e.decay += 0.01f;
        }
        p.magi += 0.01f; p.kickDecay += 0.01f; p.folAtt += 0.001f; p.folRel += 0.01f;
        for (auto& s : p.steg)
            s += 0.01f;
        p.stegLen += 1; p.stegRate = (p.stegRate + 1) % 5; p.stegGlide += 0.01f;
        for (auto& m : p.mod)
        {
            m.src = (m.src + 1) % 9; m.dst = (m.dst + 1) % 14; m.amt += 0.01f;
        }
        p.djup += 0.1f; p.mix -= 0.01f; p.width += 0.1f; p.out = 0.7f;
        return p;
    }
} // namespace

TEST (Randomise, EachSectionTakesExactlyItsFields)
{
    const auto g = kv::generate (5, 424242u);
    const auto current = allDifferentFrom (g);
    // 110 is every name `changed` checks: 10 filter, 11 routing and effect, 8 LFO, 18 rhythm, 4
    // more singles, 16 steps plus 3 step settings, 36 modulation and 4 master. Asserting it first
    // ensures each section starts from a patch where all its fields really differ.
    ASSERT_EQ (changed (current, g).size(), 110u); // every field of the record

    const auto filter1 = numbered ("f", 1, { "On", "Type", "Cut", "Res", "Morph" });
    // The second filter section also carries the routing and the split frequency, which the first
    // filter section does not.
    std::set<std::string> filter2 = { "f2On", "f2Type", "f2Cut", "f2Res", "f2Morph", "route", "splitHz" };
    const std::set<std::string> grus = { "fb", "grus", "grusPos", "grusType" };
    const std::set<std::string> dub = { "dub", "dubTime", "dubTone" };
    const auto rytm = join ({ numbered ("eu", 3, { "On", "Steps", "Hits", "Rot", "Rate", "Decay" }), { "magi" } });
    // Glide is kept apart because sparka takes the movement fields without it, while the full
    // movement section includes it.
    const auto movementNoGlide = join ({ numbered ("lfo", 2, { "Shape", "Sync", "Beats", "Rate" }),
                                         numbered ("steg", 16, { "" }), { "stegLen", "stegRate" } });
    const auto movement = join ({ movementNoGlide, { "stegGlide" } });
    const auto mod = numbered ("m", 12, { "Src", "Dst", "Amt" });
    // Sparka is the union of the rhythm, modulation and glide-less movement names.
    const auto sparka = join ({ rytm, mod, movementNoGlide });

    struct Case { int section; std::set<std::string> fields; };
    const Case cases[] = {
        { kv::diceFilter1, filter1 }, { kv::diceFilter2, filter2 }, { kv::diceGrus, grus },
        { kv::diceDub, dub },         { kv::diceRytm, rytm },       { kv::diceRorelse, movement },
        { kv::diceMod, mod },         { kv::diceSparka, sparka },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        // A fresh copy per case, so one section's copy never leaks into the next case.
        auto p = current;
        kv::takeSection (p, g, c.section);
        // Set equality is required: the section must copy all of its fields and touch no other
        // field.
        EXPECT_EQ (changed (current, p), c.fields);
        // The section's fields now hold the generated values (the dub floor aside).
        for (const auto& f : changed (p, g))
            EXPECT_TRUE (c.fields.count (f) == 0 || f == "dub") << f;
    }

    // Allt is not a section copy: nothing changes.
    auto p = current;
    kv::takeSection (p, g, kv::diceAllt);
    EXPECT_TRUE (changed (current, p).empty());
}

TEST (Randomise, SparkaKeepsFiltersGritDubAndMasters)
{
    const auto g = kv::generate (2, 777u);
    const auto current = allDifferentFrom (g);
    auto p = current;
    kv::takeSection (p, g, kv::diceSparka);
    // Each listed name lies outside the sparka set, so that section must leave it exactly as in
    // current.
    for (const char* kept : { "stegGlide", "f1Cut", "f2Type", "route", "splitHz", "fb", "grus", "dub",
                              "kickDecay", "folAtt", "folRel", "djup", "mix", "width", "out", "basLas" })
        EXPECT_EQ (changed (current, p).count (kept), 0u) << kept;
}

TEST (Randomise, DubDiceNeverLeavesDubBelowAQuarter)
{
    kv::Patch current;
    current.dub = 0.8f;
    // Cases around the floor: 0, 0.1 and 0.25 itself all give 0.25, while 0.2500001, just above,
    // and 0.6 pass through unchanged.
    for (float generated : { 0.0f, 0.1f, 0.25f, 0.2500001f, 0.6f })
    {
        kv::Patch g;
        g.dub = generated;
        auto p = current;
        // current's own 0.8 is never what remains; the result depends only on the generated value.
        kv::takeSection (p, g, kv::diceDub);
        EXPECT_EQ (p.dub, generated > 0.25f ? generated : 0.25f) << generated;
    }
}

TEST (Randomise, WholeDiceKeepsOutputLevelWithinLimits)
{
    const auto g = kv::generate (1, 31u);
    struct Case { float before, after; };
    // out at 2.0 comes down to 1.2 and 0.1 rises to 0.4, while 0.972 and 0.4 stay as they are.
    for (const auto& c : { Case { 2.0f, 1.2f }, Case { 0.972f, 0.972f }, Case { 0.1f, 0.4f }, Case { 0.4f, 0.4f } })
    {
        // current starts as g, so out is the only field in which the two differ.
        kv::Patch current = g;
        current.out = c.before;
        const auto p = kv::diceWhole (current, g);
        EXPECT_EQ (p.out, c.after) << c.before;
        auto expected = g;
        expected.out = c.after;
        // Apart from out, the whole dice result equals the generated patch field for field.
        EXPECT_TRUE (changed (p, expected).empty());
    }
}

TEST (Randomise, RandomBVariesOnlyItsFieldsAndLimitsResonance)
{
    auto g = kv::generate (3, 5u);
    const auto current = allDifferentFrom (g);
    // The high resonance is set only after current is built, so current still differs from g
    // there.
    g.f[0].res = 0.95f;
    const auto b = kv::variationForB (current, g);

    // f2Res is absent, so the second filter's resonance keeps current's value while the whole
    // modulation matrix is taken.
    const auto expected = join ({ { "f1Cut", "f1Res", "f1Morph", "f2Cut", "f2Morph", "fb", "grus", "dub", "magi" },
                                  numbered ("m", 12, { "Src", "Dst", "Amt" }) });
    EXPECT_EQ (changed (current, b), expected);
    // The generated 0.95 is capped at 0.9, while the 0.5 below is under the cap and passes
    // unchanged.
    EXPECT_EQ (b.f[0].res, 0.9f);

    g.f[0].res = 0.5f;
    EXPECT_EQ (kv::variationForB (current, g).f[0].res, 0.5f);
}

TEST (Randomise, SectionDiceDrawsOnlyTheSeed)
{
    for (int section = kv::diceFilter1; section < kv::numDiceSections; ++section)
    {
        // Two generators on the same seed; b replays the single nextInt that a section dice is
        // expected to consume.
        juce::Random a (99), b (99);
        const auto d = kv::drawDice (a, section, 3);
        EXPECT_EQ (d.cat, 3);
        // The drawn int is converted to unsigned and shifted right by two, giving 0 to 2^30 − 1
        // above the base of 9000.
        EXPECT_EQ (d.seed, 9000u + ((std::uint32_t) b.nextInt() >> 2));
        // Had drawDice used more than one draw, a and b would be out of step here.
        EXPECT_EQ (a.nextInt(), b.nextInt()); // both advanced by exactly one call
    }
}

TEST (Randomise, WholeDiceKeepsCategoryWithTwoThirdsProbability)
{
    juce::Random rng (12345);
    int kept = 0, counts[6] = {};
    constexpr int n = 60000;
    for (int i = 0; i < n; ++i)
    {
        const auto d = kv::drawDice (rng, kv::diceAllt, 2);
        ASSERT_TRUE (d.cat >= 0 && d.cat < 6);
        ASSERT_GE (d.seed, 9000u);
        ASSERT_LE (d.seed, 9000u + (1u << 30) - 1u);
        kept += d.cat == 2;
        ++counts[d.cat];
    }
    // Category 2 should be kept with probability 0.6 + 0.4 / 6 ≈ 0.667, and each other category
    // should appear with 0.4 / 6 ≈ 0.067. Over 60000 draws the tolerances are about five standard
    // deviations wide.
    EXPECT_NEAR ((double) kept / n, 0.6 + 0.4 / 6, 0.01);
    for (int c = 0; c < 6; ++c)
        if (c != 2)
            EXPECT_NEAR ((double) counts[c] / n, 0.4 / 6, 0.006) << c;
}

TEST (Randomise, SeedsCoverTheirWholeRange)
{
    juce::Random rng (7);
    // lo starts at the largest uint32 and hi at zero, so the first seed sets both.
    std::uint32_t lo = ~0u, hi = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto s = kv::drawSeed (rng, kv::kDiceBSeedBase);
        lo = std::min (lo, s);
        hi = std::max (hi, s);
    }
    // Each window of 2^22 at either end is 1/256 of the 2^30 range, so 20000 draws miss it with
    // vanishing probability.
    EXPECT_GE (lo, 77000u);
    EXPECT_LT (lo, 77000u + (1u << 22));
    EXPECT_LE (hi, 77000u + (1u << 30) - 1u);
    EXPECT_GT (hi, 77000u + (1u << 30) - (1u << 22));
}

TEST (Randomise, Names)
{
    // The star is added once: a name that already ends in it comes back unchanged, and an empty
    // name becomes the star alone.
    EXPECT_EQ (kv::editedName (juce::String::fromUTF8 ("Ångande Våg")), juce::String::fromUTF8 ("Ångande Våg*"));
    EXPECT_EQ (kv::editedName (juce::String::fromUTF8 ("Ångande Våg*")), juce::String::fromUTF8 ("Ångande Våg*"));
    EXPECT_EQ (kv::editedName ({}), "*");
    // randomName maps a category index to a fixed text.
    EXPECT_EQ (kv::randomName (1), "Slumpat DUB");
    EXPECT_EQ (kv::randomName (0), "Slumpat DJ-SVEP");
}
