/*
 * Pins the factory preset set: the list of 300 entries with their category, seed, name and gain,
 * the seeded PresetRng, and the patches kv::generate builds from a category and a seed. Digest
 * folds every generated field into one 64-bit hash, so a single constant guards all 300 presets,
 * while the worked-value tests name the preset and field that moved. Other tests check that
 * generation is deterministic, that the category takes part in seeding, that categories outside 0
 * to 5 give only the common part, and that drawn values stay inside their parameter ranges.
 */
#include <gtest/gtest.h>
#include "model/Factory.h"

#include <cstring>

namespace
{
    // FNV-1a over the bit patterns of every generated field (bools and ints as
    // 32-bit integers, floats as their IEEE bits), in record order without frys.
    struct Digest
    {
        // Starts from the FNV-1a 64-bit offset basis. word multiplies by the 64-bit FNV prime
        // after each byte.
        std::uint64_t h = 0xcbf29ce484222325ull;

        // Feeds the word low byte first, so the hash depends only on the value and not on the
        // host's byte order.
        void word (std::uint32_t w)
        {
            for (int i = 0; i < 4; ++i)
            {
                h ^= (w >> (8 * i)) & 0xFFu;
                h *= 0x100000001b3ull;
            }
        }
        // Bools and ints become 32-bit words, and negative ints keep their two's-complement bits
        // through the unsigned conversion.
        void i (int v) { word ((std::uint32_t) v); }
        // memcpy takes the float's raw bits, so 0.0 and −0.0 hash differently, and any change in
        // the last bit shows.
        void f (float v)
        {
            std::uint32_t w;
            std::memcpy (&w, &v, 4);
            word (w);
        }

        // Visits the fields in a fixed order. Changing that order changes every hash, including
        // the fingerprint constant.
        void patch (const kv::Patch& p)
        {
            for (const auto& x : p.f)
            {
                i (x.on); i (x.type); f (x.cut); f (x.res); f (x.morph);
            }
            i (p.route); f (p.splitHz); f (p.fb); f (p.basLas); f (p.grus);
            i (p.grusPos); i (p.grusType); f (p.dub); i (p.dubTime); f (p.dubTone);
            for (const auto& l : p.lfo)
            {
                i (l.shape); i (l.sync); i (l.beats); f (l.rate);
            }
            for (const auto& e : p.eu)
            {
                i (e.on); i (e.steps); i (e.hits); i (e.rot); i (e.rate); f (e.decay);
            }
            f (p.magi); f (p.kickDecay); f (p.folAtt); f (p.folRel);
            for (float s : p.steg)
                f (s);
            i (p.stegLen); i (p.stegRate); f (p.stegGlide);
            for (const auto& m : p.mod)
            {
                i (m.src); i (m.dst); f (m.amt);
            }
            f (p.djup); f (p.mix); f (p.width); f (p.out);
        }
    };

    // Generates the patch for a list entry from its category and seed alone. The entry's name and
    // gain play no part.
    kv::Patch preset (int index)
    {
        const auto& e = kv::factoryList()[(size_t) index];
        return kv::generate (e.cat, e.seed);
    }
} // namespace

TEST (FactoryList, HoldsThreeHundredEntriesWithCategoryAndSeedFromPosition)
{
    const auto& list = kv::factoryList();
    ASSERT_EQ (list.size(), 300u);
    // Each call returns the same address, so the list is built once and handed out by reference.
    EXPECT_EQ (&list, &kv::factoryList());

    for (int i = 0; i < 300; ++i)
    {
        const auto& e = list[(size_t) i];
        // The list holds fifty entries per category in order, so entries 0 to 49 are category 0
        // and entries 250 to 299 are category 5. Seeds repeat every fifty entries: entry 49 gets
        // 11 + 37 × 49 = 1824.
        EXPECT_EQ (e.cat, i / 50) << i;
        EXPECT_EQ (e.seed, 11u + 37u * (std::uint32_t) (i % 50)) << i;
        EXPECT_GT (std::strlen (e.entryName), 3u) << i;
        // Gains must lie in (0.3, 2.0]. Entry 138 sits exactly at the top of that range.
        EXPECT_GT (e.gain, 0.3f) << i;
        EXPECT_LE (e.gain, 2.0f) << i;
    }

    EXPECT_EQ (list[49].seed, 1824u);
}

TEST (FactoryList, NamesAndGainsAtKnownPositions)
{
    const auto& list = kv::factoryList();
    struct Case { int index; const char* name; float gain; };
    const Case cases[] = {
        { 0, "Ångande Våg", 0.972f },
        { 33, "Svajande Kalfon", 0.861f },
        { 63, "Kvorig Ventil", 0.663f },
        { 138, "Sned Tunnel", 2.0f },
        { 194, "Svettig Grotta", 0.321f },
        { 250, "Dimmig Dränering", 0.598f },
        { 299, "Droppande Kittel", 1.125f },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (list[(size_t) c.index].entryName, c.name) << c.index;
        // Gains are compared exactly, so each literal must be the same float the list stores.
        EXPECT_EQ (list[(size_t) c.index].gain, c.gain) << c.index;
    }
}

TEST (FactoryList, CategoryNames)
{
    const char* names[] = { "DJ-SVEP", "DUB", "PUMP", "SKRIK", "RYTM", "KAOS" };
    // catName maps 0 to 5 in the same order as the categories in the list.
    for (int c = 0; c < 6; ++c)
        EXPECT_STREQ (kv::catName (c), names[c]);
}

TEST (PresetRng, SeedingWarmUpAndFirstDraws)
{
    // Category 0, seed 11: (11 * 7919) * 0x9E3779B1 + 977 = 0x5292E486, then four steps.
    kv::PresetRng r (0, 11);
    // x holds the state after the warm-up. Draws are compared as exact floats, so any change to
    // the stepping or to the float conversion shows.
    EXPECT_EQ (r.x, 0x1c88c426u);
    EXPECT_EQ (r.draw(), 0.5498371124267578f);
    EXPECT_EQ (r.draw(), 0.8176920413970947f);
    EXPECT_EQ (r.draw(), 0.42185068130493164f);
}

TEST (Generate, PresetZeroValues)
{
    const auto p = preset (0);
    EXPECT_TRUE (p.f[0].on);
    EXPECT_EQ (p.f[0].type, 1); // Diod
    // The cutoff is checked exactly here and, for reading, to two decimals on the next line.
    EXPECT_EQ (p.f[0].cut, 784.8711547851562f);
    EXPECT_NEAR (p.f[0].cut, 784.87f, 0.01f);
    EXPECT_TRUE (p.f[1].on);
    EXPECT_EQ (p.mod[0].src, 0);
    EXPECT_EQ (p.mod[0].dst, 2);
    EXPECT_NEAR (p.mod[0].amt, 0.4615f, 0.0001f);
    EXPECT_NEAR (p.grus, 0.0301f, 0.0001f);
    EXPECT_NEAR (p.dub, 0.1424f, 0.0001f);
    EXPECT_NEAR (p.fb, 0.0287f, 0.0001f);
    EXPECT_EQ (p.basLas, 100.0f);

    // The fixed values of the common part.
    EXPECT_EQ (p.splitHz, 600.0f);
    EXPECT_EQ (p.lfo[0].rate, 0.3f);
    EXPECT_EQ (p.lfo[1].rate, 1.0f);
    EXPECT_TRUE (p.lfo[0].sync && p.lfo[1].sync);
    EXPECT_EQ (p.eu[0].steps, 16);
    EXPECT_EQ (p.eu[0].rate, 0);
    EXPECT_EQ (p.eu[1].rate, 0);
    EXPECT_EQ (p.folAtt, 0.01f);
    EXPECT_EQ (p.folRel, 0.15f);
    EXPECT_EQ (p.djup, 1.0f);
    EXPECT_EQ (p.out, 1.0f);
    EXPECT_FALSE (p.frys);
    EXPECT_EQ (p.magi, 0.0f);

    // Unused slots start as LFO 1 -> Cutoff 1 with amount 0.
    for (int s = 1; s < 12; ++s)
    {
        EXPECT_EQ (p.mod[s].src, 0);
        EXPECT_EQ (p.mod[s].dst, 0);
        EXPECT_EQ (p.mod[s].amt, 0.0f);
    }
}

// Regression values, recorded from the generator when the factory set was
// fixed: a few presets per category, including added slots, a Ring filter in
// KAOS and a RYTM slot 3 target draw. They pin the same thing as the
// fingerprint below, but a change shows which preset and field moved.
TEST (Generate, WorkedValuesPerCategory)
{
    struct Slot { int src, dst; float amt; };
    // Expected values for one preset: the type and cutoff of filter 0, the route, the main
    // amounts, and the first four mod slots.
    struct Case
    {
        int index, f0type;
        float f0cut;
        int route;
        float dub, grus, fb, magi, mix;
        Slot mod[4];
    };
    const Case cases[] = {
        { 7, 0, 1409.678466796875f, 0, 0.283994197845459f, 0.2364649921655655f, 0.15639238059520721f, 0, 1,
          { { 0, 2, 0.4066888093948364f }, { 6, 0, 0.1823669672012329f }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 49, 3, 825.1006469726562f, 0, 0.33323997259140015f, 0.13578768074512482f, 0.02642294205725193f, 0, 1,
          { { 0, 2, 0.45117878913879395f }, { 1, 5, 0.10324779897928238f }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 63, 3, 1564.617919921875f, 0, 0.6638312935829163f, 0.26916220784187317f, 0.051463786512613297f, 0, 1,
          { { 0, 0, 0.23774555325508118f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 99, 3, 1338.7998046875f, 0, 0.7534921169281006f, 0.2096700221300125f, 0.14031074941158295f, 0, 1,
          { { 0, 0, 0.2887638211250305f }, { 1, 9, 0.07821255922317505f }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 100, 0, 4060.089599609375f, 0, 0, 0.25460290908813477f, 0, 0, 1,
          { { 5, 10, -0.6985699534416199f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 138, 1, 1806.47900390625f, 0, 0.16473250091075897f, 0.05186072736978531f, 0, 0, 1,
          { { 5, 10, -0.8306043148040771f }, { 5, 2, -0.27796804904937744f }, { 0, 0, 0.18163514137268066f }, { 0, 0, 0 } } },
        { 150, 1, 1328.0771484375f, 1, 0, 0.35316991806030273f, 0.4715445041656494f, 0, 1,
          { { 7, 0, 0.3749491572380066f }, { 6, 8, 0.2700313329696655f }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 199, 0, 459.1549072265625f, 0, 0, 0.5203366875648499f, 0.28269335627555847f, 0, 1,
          { { 1, 0, 0.2954826056957245f }, { 6, 8, 0.2793087363243103f }, { 0, 0, 0 }, { 0, 0, 0 } } },
        { 204, 0, 1322.99609375f, 3, 0, 0.1136622428894043f, 0.14988532662391663f, 0.6994131803512573f, 1,
          { { 2, 0, 0.299564391374588f }, { 3, 1, 0.2780388593673706f }, { 4, 8, 0.3341726064682007f }, { 7, 1, 0.26400572061538696f } } },
        { 236, 3, 819.1484375f, 0, 0, 0.2604779303073883f, 0.2572522461414337f, 0.6714437007904053f, 1,
          { { 2, 0, 0.31561827659606934f }, { 3, 1, 0.39242294430732727f }, { 4, 6, 0.19538182020187378f }, { 7, 1, 0.3089486360549927f } } },
        { 250, 1, 2635.05517578125f, 1, 0.3119555711746216f, 0.1368253529071808f, 0.5499768853187561f, 0.8913065791130066f, 0.7747402787208557f,
          { { 7, 5, 0.311290979385376f }, { 1, 1, 0.4470338523387909f }, { 2, 0, 0.2879246175289154f }, { 0, 6, 0.3321637511253357f } } },
        { 256, 6, 678.8779907226562f, 0, 0, 0.4597616195678711f, 0.4743668735027313f, 0.44296127557754517f, 0.7793335914611816f,
          { { 7, 5, 0.25446176528930664f }, { 1, 1, 0.35726600885391235f }, { 2, 8, 0.19004260003566742f }, { 0, 6, 0.46679025888442993f } } },
        { 299, 5, 1725.1138916015625f, 3, 0, 0.36741894483566284f, 0.12291006743907928f, 0.7865626811981201f, 0.7294760942459106f,
          { { 7, 5, 0.49776405096054077f }, { 3, 1, 0.42074334621429443f }, { 2, 7, 0.23141777515411377f }, { 0, 6, 0.2373926043510437f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto p = preset (c.index);
        EXPECT_EQ (p.f[0].type, c.f0type);
        EXPECT_EQ (p.f[0].cut, c.f0cut);
        EXPECT_EQ (p.route, c.route);
        EXPECT_EQ (p.dub, c.dub);
        EXPECT_EQ (p.grus, c.grus);
        EXPECT_EQ (p.fb, c.fb);
        EXPECT_EQ (p.magi, c.magi);
        EXPECT_EQ (p.mix, c.mix);
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (p.mod[s].src, c.mod[s].src) << "slot " << s;
            EXPECT_EQ (p.mod[s].dst, c.mod[s].dst) << "slot " << s;
            EXPECT_EQ (p.mod[s].amt, c.mod[s].amt) << "slot " << s;
        }
        // Slot 4 must stay empty: none of these presets fills more than four slots.
        EXPECT_EQ (p.mod[4].amt, 0.0f);
    }
}

// Every field of all 300 presets, bit for bit. A change here changes the sound of
// saved projects that name a factory preset: it must never happen.
TEST (Generate, AllPresetsMatchTheirFingerprint)
{
    Digest d;
    // All 300 presets go into one digest in list order, so a change to any field, or to the order,
    // moves the constant.
    for (int i = 0; i < 300; ++i)
        d.patch (preset (i));
    EXPECT_EQ (d.h, 0xdb5babd7eb36cd62ull);
}

TEST (Generate, IsDeterministicAndCategoryEntersTheSeed)
{
    Digest a, b, c;
    a.patch (kv::generate (3, 12345u));
    b.patch (kv::generate (3, 12345u));
    // The same category and seed given twice produce the same hash.
    EXPECT_EQ (a.h, b.h);

    // Entries 0 and 50 share seed 11 but not their category.
    EXPECT_EQ (kv::factoryList()[0].seed, kv::factoryList()[50].seed);
    // Seed 11 with categories 0 and 1 gives different generator states, which shows the category
    // enters the seeding.
    EXPECT_NE (kv::PresetRng (0, 11).x, kv::PresetRng (1, 11).x);
    c.patch (kv::generate (1, 11u));
    // generate (1, 11) is compared against the first patch, which is generate (3, 12345).
    EXPECT_NE (a.h, c.h);
}

TEST (Generate, CategoryOutsideTheListGivesTheCommonPartOnly)
{
    // Negative and too-large categories both fall outside the list.
    for (int cat : { -1, 6, 1000 })
    {
        SCOPED_TRACE (cat);
        const auto p = kv::generate (cat, 123u);
        // The category-specific values stay at their common defaults: zero effect amounts, full
        // mix and no modulation.
        EXPECT_EQ (p.fb, 0.0f);
        EXPECT_EQ (p.grus, 0.0f);
        EXPECT_EQ (p.dub, 0.0f);
        EXPECT_EQ (p.magi, 0.0f);
        EXPECT_EQ (p.mix, 1.0f);
        for (const auto& m : p.mod)
            EXPECT_EQ (m.amt, 0.0f);
    }
    // Same draws as the first fifty of a real category with the same seeding value.
    const auto p = kv::generate (6, 123u);
    // The common-part cutoff is still drawn, so out-of-range categories keep the random draws.
    EXPECT_EQ (p.f[0].cut, 2034.93469f);
}

TEST (Generate, ValuesStayInsideTheirParameterRanges)
{
    // Covers 600 seeds in each of the six categories, 3600 patches in all. ASSERT stops at the
    // first value out of range.
    for (std::uint32_t seed = 9000; seed < 9600; ++seed)
        for (int cat = 0; cat < 6; ++cat)
        {
            const auto p = kv::generate (cat, seed);
            for (const auto& f : p.f)
            {
                ASSERT_TRUE (f.type >= 0 && f.type <= 6);
                ASSERT_TRUE (f.cut >= 20.0f && f.cut <= 18000.0f);
                ASSERT_TRUE (f.res >= 0.0f && f.res <= 1.0f);
                ASSERT_TRUE (f.morph >= 0.0f && f.morph < 1.0f);
            }
            ASSERT_TRUE (p.route >= 0 && p.route <= 3);
            ASSERT_TRUE (p.dub >= 0.0f && p.dub <= 0.9f);
            ASSERT_TRUE (p.fb >= 0.0f && p.fb <= 1.0f);
            for (const auto& e : p.eu)
            {
                // For each eu entry, rot must lie in [0, steps) and hits must be at least 1.
                ASSERT_GE (e.rot, 0);
                ASSERT_LT (e.rot, e.steps);
                ASSERT_GE (e.hits, 1);
            }
            for (const auto& m : p.mod)
            {
                ASSERT_TRUE (m.src >= 0 && m.src <= 8);
                ASSERT_TRUE (m.dst >= 0 && m.dst <= 13);
                ASSERT_TRUE (m.amt >= -1.0f && m.amt <= 1.0f);
            }
            for (float s : p.steg)
                ASSERT_TRUE (s >= 0.0f && s < 1.0f);
        }
}
