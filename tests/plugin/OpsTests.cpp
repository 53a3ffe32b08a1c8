// Whole-setting operations through the processor: factory presets, dice, the
// B setting, the A/B swap and the modulation drop.

#include "OpsFixture.h"
#include "model/Factory.h"

using namespace opsTest;

namespace
{
    using Section = KvorProcessor::Section;

    const auto kSlotIds = numbered ("m", 12, { "Src", "Dst", "Amt" });

    // The parameters each dice section may change; a slot may also lose an
    // amount it had without a source, so slot amounts are allowed everywhere.
    std::set<std::string> sectionIds (Section s)
    {
        const auto rytm = join ({ numbered ("eu", 3, { "On", "Steps", "Hits", "Rot", "Rate", "Decay" }), ids ({ "magi" }) });
        const auto movementNoGlide = join ({ numbered ("lfo", 2, { "Shape", "Sync", "Beats", "Rate" }),
                                             numbered ("steg", 16, { "" }), ids ({ "stegLen", "stegRate" }) });
        // The LFO fields, the sixteen steps and the step length and rate, but not stegGlide.
        // Rorelse adds stegGlide; Sparka must leave it alone, as SparkaKeepsFiltersGritAndMasters
        // checks.
        switch (s)
        {
            case KvorProcessor::Filter1: return numbered ("f", 1, { "On", "Type", "Cut", "Res", "Morph" });
            case KvorProcessor::Filter2: return ids ({ "f2On", "f2Type", "f2Cut", "f2Res", "f2Morph", "route", "splitHz" });
            // Filter 2 also owns the routing and the split frequency, which filter 1's set lacks.
            case KvorProcessor::Grus: return ids ({ "fb", "grus", "grusPos", "grusType" });
            case KvorProcessor::Dub: return ids ({ "dub", "dubTime", "dubTone" });
            case KvorProcessor::Rytm: return rytm;
            case KvorProcessor::Rorelse: return join ({ movementNoGlide, ids ({ "stegGlide" }) });
            case KvorProcessor::Mod: return kSlotIds;
            case KvorProcessor::Sparka: return join ({ rytm, kSlotIds, movementNoGlide });
            // Sparka unites rhythm, slots and the movement set without glide, so its reach is
            // wider than any single section.
            case KvorProcessor::Allt: break;
        }
        // Allt has no section set: the whole dice is checked on its own in
        // WholeDiceKeepsIndexLimitsOutputAndNamesTheCategory. So an empty set is returned here.
        return {};
    }

    bool subset (const std::set<std::string>& a, const std::set<std::string>& b, std::string& extra)
    {
        // Returns true when every element of a is in b. An empty a is true and leaves extra
        // untouched. A std::set iterates in sorted order, so extra names the first missing id in
        // that order, for the failure message.
        for (const auto& x : a)
            if (! b.count (x))
            {
                extra = x;
                return false;
            }
        return true;
    }

    void expectPatchNear (const kv::Patch& a, const kv::Patch& b, float rel)
    {
        // Discrete fields (switches, types, enums, counts, sources, targets) must match exactly.
        // Continuous fields pass when |x - y| <= rel * max(1, |x|). For example, rel 1e-6 allows
        // 8e-4 on a cutoff of 800 but only 1e-6 on a value of 0.3. Passing rel 0 demands bit-equal
        // floats everywhere.
        const auto near = [rel] (float x, float y) { return std::abs (x - y) <= rel * std::max (1.0f, std::abs (x)); };
        for (int n = 0; n < 2; ++n)
        {
            EXPECT_EQ (a.f[n].on, b.f[n].on);
            EXPECT_EQ (a.f[n].type, b.f[n].type);
            EXPECT_TRUE (near (a.f[n].cut, b.f[n].cut)) << a.f[n].cut << " " << b.f[n].cut;
            EXPECT_TRUE (near (a.f[n].res, b.f[n].res));
            EXPECT_TRUE (near (a.f[n].morph, b.f[n].morph));
        }
        EXPECT_EQ (a.route, b.route);
        EXPECT_TRUE (near (a.splitHz, b.splitHz));
        EXPECT_TRUE (near (a.fb, b.fb));
        EXPECT_TRUE (near (a.basLas, b.basLas));
        EXPECT_TRUE (near (a.grus, b.grus));
        EXPECT_EQ (a.grusPos, b.grusPos);
        EXPECT_EQ (a.grusType, b.grusType);
        EXPECT_TRUE (near (a.dub, b.dub));
        EXPECT_EQ (a.dubTime, b.dubTime);
        EXPECT_TRUE (near (a.dubTone, b.dubTone));
        EXPECT_EQ (a.frys, b.frys);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ (a.lfo[k].shape, b.lfo[k].shape);
            EXPECT_EQ (a.lfo[k].sync, b.lfo[k].sync);
            EXPECT_EQ (a.lfo[k].beats, b.lfo[k].beats);
            EXPECT_TRUE (near (a.lfo[k].rate, b.lfo[k].rate));
        }
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ (a.eu[j].on, b.eu[j].on);
            EXPECT_EQ (a.eu[j].steps, b.eu[j].steps);
            EXPECT_EQ (a.eu[j].hits, b.eu[j].hits);
            EXPECT_EQ (a.eu[j].rot, b.eu[j].rot);
            EXPECT_EQ (a.eu[j].rate, b.eu[j].rate);
            EXPECT_TRUE (near (a.eu[j].decay, b.eu[j].decay));
        }
        EXPECT_TRUE (near (a.magi, b.magi));
        EXPECT_TRUE (near (a.kickDecay, b.kickDecay));
        EXPECT_TRUE (near (a.folAtt, b.folAtt));
        EXPECT_TRUE (near (a.folRel, b.folRel));
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE (near (a.steg[i], b.steg[i]));
        EXPECT_EQ (a.stegLen, b.stegLen);
        EXPECT_EQ (a.stegRate, b.stegRate);
        EXPECT_TRUE (near (a.stegGlide, b.stegGlide));
        for (int s = 0; s < 12; ++s)
        {
            EXPECT_EQ (a.mod[s].src, b.mod[s].src) << s;
            EXPECT_EQ (a.mod[s].dst, b.mod[s].dst) << s;
            EXPECT_TRUE (near (a.mod[s].amt, b.mod[s].amt)) << s;
        }
        EXPECT_TRUE (near (a.djup, b.djup));
        EXPECT_TRUE (near (a.mix, b.mix));
        EXPECT_TRUE (near (a.width, b.width));
        EXPECT_TRUE (near (a.out, b.out));
    }

    std::vector<float> bOf (const KvorProcessor& p)
    {
        // Reads B through getB. A false return is recorded as a nonfatal failure, and whatever b
        // then holds is returned.
        std::vector<float> b;
        EXPECT_TRUE (p.getB (b));
        return b;
    }
} // namespace

//==============================================================================
using FactoryOps = ProcessorTest;

TEST_F (FactoryOps, NewInstanceStartsOnPresetZeroWithNothingToUndo)
{
    // A fresh instance sits on preset 0 with an empty undo stack and no B. The three parameter
    // values checked come from that preset.
    EXPECT_EQ (proc->getPresetIndex(), 0);
    EXPECT_EQ (proc->getPresetName(), juce::String::fromUTF8 ("Ångande Våg"));
    EXPECT_FALSE (proc->canUndo());
    EXPECT_FALSE (proc->getHasB());
    EXPECT_FLOAT_EQ (proc->getParam ("out"), 0.972f);
    EXPECT_EQ (proc->getParam ("f1Type"), 1.0f);
    EXPECT_NEAR (proc->getParam ("f1Cut"), 784.87f, 0.01f);
}

TEST_F (FactoryOps, ApplyFactoryWritesThePresetAndResetsGlideAndB)
{
    // glid, djup and frys are moved away from their defaults and B is stored, so the load can be
    // seen resetting glid, keeping djup and frys, and dropping B.
    proc->setParam ("glid", 0.6f);
    proc->setParam ("djup", 1.7f);
    proc->setParam ("frys", 1.0f);
    proc->storeB();
    // Counters are taken after storeB, so only the load's own change and undo step are counted.
    const int count = proc->changeCount.load();
    const auto undoSize = proc->undoStack.size();

    proc->applyFactory (138);

    EXPECT_EQ (proc->getPresetIndex(), 138);
    EXPECT_EQ (proc->getPresetName(), "Sned Tunnel");
    EXPECT_EQ (proc->getParam ("out"), 2.0f);
    EXPECT_EQ (proc->getParam ("glid"), 0.0f);
    EXPECT_FLOAT_EQ (proc->getParam ("djup"), 1.7f);
    EXPECT_EQ (proc->getParam ("frys"), 1.0f);
    EXPECT_FALSE (proc->getHasB());
    EXPECT_EQ (proc->undoStack.size(), undoSize + 1);
    EXPECT_EQ (proc->changeCount.load(), count + 1);

    // The parameters hold the generated patch (as setParam makes it legal).
    const auto& e = kv::factoryList()[138];
    // The expected patch is rebuilt from the factory entry's category and seed. Then the entry's
    // gain becomes out, and the djup and frys values the load keeps are laid over it.
    auto expected = kv::generate (e.cat, e.seed);
    expected.out = e.gain;
    expected.djup = 1.7f;
    expected.frys = true;
    // Slots without an amount read back as empty.
    for (auto& m : expected.mod)
        if (m.amt == 0.0f)
            m.src = -1;
    // The relative tolerance 1e-6 allows for the values having passed through normalised parameter
    // ranges.
    expectPatchNear (proc->currentPatch(), expected, 1e-6f);

    // The engine snapshot handed over already has glid 0 and no B.
    expectPatchNear (proc->glidePatch(), proc->currentPatch(), 0.0f);
}

TEST_F (FactoryOps, IndexOutsideTheListLoadsTheNearestEnd)
{
    proc->applyFactory (300);
    // Indices are clamped: 300 gives 299 and -1 gives 0. So 299 is the last entry of the list.
    EXPECT_EQ (proc->getPresetIndex(), 299);
    EXPECT_EQ (proc->getPresetName(), "Droppande Kittel");
    proc->applyFactory (-1);
    EXPECT_EQ (proc->getPresetIndex(), 0);
    EXPECT_EQ (proc->getPresetName(), juce::String::fromUTF8 ("Ångande Våg"));
    proc->applyFactory (33);
    EXPECT_EQ (proc->getPresetName(), "Svajande Kalfon");
    proc->applyFactory (63);
    EXPECT_EQ (proc->getPresetName(), "Kvorig Ventil");
}

//==============================================================================
using DiceOps = ProcessorTest;

TEST_F (DiceOps, EachSectionChangesOnlyItsParameters)
{
    // Six rounds of eight sections. Each dice starts from a fresh load of preset 7, 57, 107, 157,
    // 207 or 257.
    for (int round = 0; round < 6; ++round)
        for (auto s : { KvorProcessor::Filter1, KvorProcessor::Filter2, KvorProcessor::Grus, KvorProcessor::Dub,
                        KvorProcessor::Rytm, KvorProcessor::Rorelse, KvorProcessor::Mod, KvorProcessor::Sparka })
        {
            // Adds the section number to any failure inside the loop.
            SCOPED_TRACE ((int) s);
            proc->applyFactory (round * 50 + 7);
            const auto before = values (*proc);
            const auto undoSize = proc->undoStack.size();
            const int count = proc->changeCount.load();

            proc->dice (s);

            // Everything outside the section is written back as read: the same value, except that a
            // slot without a source loses its amount, and a time kept in seconds in the patch may come
            // back one rounding step away from its millisecond parameter.
            const auto after = values (*proc);
            // Slot ids are allowed for every section, because a slot without a source may lose its
            // amount whatever is diced.
            const auto allowed = join ({ sectionIds (s), kSlotIds });
            for (const auto& id : changedIds (before, after))
            {
                if (! allowed.count (id))
                {
                    // The tolerance scales with the old value, so a value that was exactly 0 must
                    // stay exactly 0. A value of 1000 may move by 1e-3.
                    EXPECT_NEAR (after.at (id), before.at (id), 1e-6f * std::abs (before.at (id))) << id;
                }
            }
            // The undo stack holds at most 30 entries. Across 48 loads and dice it reaches that
            // cap, after which the size stays 30.
            EXPECT_EQ (proc->undoStack.size(), std::min<size_t> (undoSize + 1, 30));
            EXPECT_EQ (proc->changeCount.load(), count + 1);
            // A section dice never changes the preset index.
            EXPECT_EQ (proc->getPresetIndex(), round * 50 + 7);
        }
}

TEST_F (DiceOps, SectionDiceMarksTheNameOnce)
{
    // The first section dice appends "*" to the preset name. Later ones leave it as it is, while
    // each still pushes one undo step.
    proc->dice (KvorProcessor::Filter1);
    EXPECT_EQ (proc->getPresetName(), juce::String::fromUTF8 ("Ångande Våg*"));
    EXPECT_EQ (proc->undoStack.size(), 1u);
    proc->dice (KvorProcessor::Grus);
    EXPECT_EQ (proc->getPresetName(), juce::String::fromUTF8 ("Ångande Våg*"));
    EXPECT_EQ (proc->undoStack.size(), 2u);
}

TEST_F (DiceOps, SectionDiceChangesSomethingOfItsSection)
{
    // With fresh seeds a section dice practically always moves a continuous value.
    for (auto [s, id] : { std::pair { KvorProcessor::Filter1, "f1Cut" }, { KvorProcessor::Filter2, "f2Cut" },
                          { KvorProcessor::Grus, "grus" }, { KvorProcessor::Dub, "dubTone" },
                          { KvorProcessor::Rytm, "eu1Decay" }, { KvorProcessor::Rorelse, "steg1" },
                          { KvorProcessor::Sparka, "steg2" } })
    {
        // The sections run one after another on the same instance without reloading. Each is
        // compared with the value the previous dice left.
        const float before = proc->getParam (id);
        proc->dice (s);
        EXPECT_NE (proc->getParam (id), before) << id;
    }
}

TEST_F (DiceOps, DubDiceLeavesAtLeastAQuarter)
{
    // dub is forced to 0 before each of the 40 dice. The Dub dice must lift it to at least 0.25
    // every time.
    for (int i = 0; i < 40; ++i)
    {
        proc->setParam ("dub", 0.0f);
        proc->dice (KvorProcessor::Dub);
        EXPECT_GE (proc->getParam ("dub"), 0.25f);
    }
}

TEST_F (DiceOps, SparkaKeepsFiltersGritAndMasters)
{
    proc->applyFactory (160);
    // djup, mix and width are set away from their defaults, so a Sparka dice that reset the master
    // values would show up.
    proc->setParam ("djup", 1.3f);
    proc->setParam ("mix", 0.8f);
    proc->setParam ("width", 1.4f);
    const auto before = values (*proc);
    proc->dice (KvorProcessor::Sparka);
    const auto after = values (*proc);
    // Every listed id must be bit-equal before and after. Sparka leaves the filters, routing,
    // grit, dub, freeze, kick and follower times, step glide and master values untouched.
    for (const auto& id : join ({ numbered ("f", 2, { "On", "Type", "Cut", "Res", "Morph" }),
                                  ids ({ "stegGlide", "route", "splitHz", "fb", "basLas", "grus", "grusPos", "grusType",
                                         "dub", "dubTime", "dubTone", "frys", "kickDecay", "folAtt", "folRel", "djup",
                                         "glid", "mix", "width", "out" }) }))
        EXPECT_EQ (after.at (id), before.at (id)) << id;
}

TEST_F (DiceOps, WholeDiceKeepsIndexLimitsOutputAndNamesTheCategory)
{
    proc->applyFactory (120);
    struct Case { float before, after; };
    // Pairs of out before and after a whole dice. 2.0 falls to 1.2, 0.972 stays, and 0.1 rises to
    // 0.4. The cases show out held between 0.4 and 1.2.
    for (const auto& c : { Case { 2.0f, 1.2f }, Case { 0.972f, 0.972f }, Case { 0.1f, 0.4f } })
    {
        proc->setParam ("out", c.before);
        proc->setParam ("glid", 0.4f);
        proc->setParam ("djup", 0.5f);
        proc->dice (KvorProcessor::Allt);
        EXPECT_FLOAT_EQ (proc->getParam ("out"), c.after);
        // glid and djup survive a whole dice exactly, and the preset index does not change.
        EXPECT_EQ (proc->getParam ("glid"), 0.4f);
        EXPECT_EQ (proc->getParam ("djup"), 0.5f);
        EXPECT_EQ (proc->getPresetIndex(), 120);
        EXPECT_TRUE (proc->getPresetName().startsWith ("Slumpat "));
    }

    // Over many dice the category stays with probability 2/3 and any name is a
    // category. A fixed seed keeps the count the same on every run.
    proc->rng.setSeed (20261213);
    int kept = 0;
    constexpr int n = 600;
    for (int i = 0; i < n; ++i)
    {
        proc->dice (KvorProcessor::Allt);
        const auto name = proc->getPresetName();
        bool known = false;
        // A name passes only if it is "Slumpat " followed by one of the six category names.
        for (int c = 0; c < 6; ++c)
            known |= name == "Slumpat " + juce::String::fromUTF8 (kv::catName (c));
        ASSERT_TRUE (known) << name;
        // Counts the names for category PUMP, which the test treats as the category of preset 120.
        kept += name == "Slumpat PUMP";
    }
    // Keeping the category with probability 0.6, and otherwise drawing uniformly from the six,
    // gives 0.6 + 0.4 / 6 ≈ 0.667, which is 2/3. The tolerance is 0.07.
    EXPECT_NEAR ((double) kept / n, 0.6 + 0.4 / 6, 0.07);

    // A section dice afterwards names the loaded preset's category again: only the name changes.
    proc->dice (KvorProcessor::Grus);
    // After a run of whole dice, a section dice names the loaded preset's category again and marks
    // it with "*".
    EXPECT_TRUE (proc->getPresetName().endsWith ("*"));
}

TEST_F (DiceOps, DiceKeepsTheBState)
{
    // B is stored first; neither a whole dice nor a Mod dice may change or drop it.
    proc->storeB();
    const auto b = bOf (*proc);
    proc->dice (KvorProcessor::Allt);
    proc->dice (KvorProcessor::Mod);
    EXPECT_TRUE (proc->getHasB());
    EXPECT_EQ (bOf (*proc), b);
}

//==============================================================================
using BOps = ProcessorTest;

TEST_F (BOps, StoreBCopiesTheCurrentValuesWithoutAnUndoStep)
{
    proc->setParam ("f1Cut", 1234.5f);
    const int count = proc->changeCount.load();
    // Storing B makes no undo step but still counts as one change.
    proc->storeB();
    EXPECT_TRUE (proc->getHasB());
    EXPECT_FALSE (proc->canUndo());
    EXPECT_EQ (proc->changeCount.load(), count + 1);

    const auto b = bOf (*proc);
    // B is a flat vector in host parameter order, one entry per parameter, equal to the current
    // values.
    ASSERT_EQ ((int) b.size(), proc->params.size());
    for (int i = 0; i < proc->params.size(); ++i)
        EXPECT_EQ (b[(size_t) i], proc->getParam (proc->params[i]->paramID)) << proc->params[i]->paramID;

    // Gliding all the way to a B equal to A changes nothing the engine hears.
    const auto atA = proc->glidePatch();
    proc->setParam ("glid", 1.0f);
    auto atB = proc->glidePatch();
    expectPatchNear (atB, atA, 0.0f);
}

// Over 50 diceB calls the parameters, the undo stack and B's glid, djup and frys stay as they
// were. f1Res in B never exceeds 0.9. Only the listed fields and the slots may differ from A. Each
// call counts one change, giving count + 50.
TEST_F (BOps, DiceBChangesNoParameterAndVariesOnlyItsFields)
{
    proc->applyFactory (210);
    proc->setParam ("glid", 0.25f);
    proc->setParam ("djup", 1.5f);
    proc->setParam ("frys", 1.0f);
    const auto before = values (*proc);
    const int count = proc->changeCount.load();
    const auto undoSize = proc->undoStack.size();

    for (int i = 0; i < 50; ++i)
    {
        proc->diceB();
        EXPECT_EQ (diff (values (*proc), before), "");
        EXPECT_EQ (proc->undoStack.size(), undoSize);
        EXPECT_TRUE (proc->getHasB());

        const auto b = bOf (*proc);
        // Maps B's positional values to ids through params, so it can be compared with values().
        Values bv;
        for (int j = 0; j < proc->params.size(); ++j)
            bv[proc->params[j]->paramID.toStdString()] = b[(size_t) j];

        EXPECT_EQ (bv.at ("glid"), 0.25f);
        EXPECT_EQ (bv.at ("djup"), 1.5f);
        EXPECT_EQ (bv.at ("frys"), 1.0f);
        EXPECT_LE (bv.at ("f1Res"), 0.9f);

        std::string extra;
        EXPECT_TRUE (subset (changedIds (before, bv),
                             join ({ ids ({ "f1Cut", "f1Res", "f1Morph", "f2Cut", "f2Morph", "fb", "grus", "dub", "magi" }), kSlotIds }),
                             extra))
            << extra;
    }
    EXPECT_EQ (proc->changeCount.load(), count + 50);
}

TEST_F (BOps, SwapWithoutBOnlyStoresB)
{
    // With no B, a swap only stores B: the parameters stay, no undo step is made, and one change
    // is counted.
    proc->setParam ("glid", 0.3f);
    const auto before = values (*proc);
    const int count = proc->changeCount.load();

    proc->swapAB();

    EXPECT_TRUE (proc->getHasB());
    EXPECT_EQ (diff (values (*proc), before), "");
    EXPECT_FALSE (proc->canUndo());
    EXPECT_EQ (proc->changeCount.load(), count + 1);
}

TEST_F (BOps, SwapExchangesAAndBAndMirrorsTheGlide)
{
    // Old B comes from preset 60 with djup 1.25. Loading preset 260 drops B, so old B is written
    // back with setB in params order before the swap.
    proc->applyFactory (60);
    proc->setParam ("djup", 1.25f);
    proc->storeB();
    const auto oldB = values (*proc);
    proc->applyFactory (260); // forgets B: store it again from the other preset
    proc->setParam ("djup", 1.25f);
    const auto oldA = values (*proc);
    {
        std::vector<float> b;
        for (auto* p : proc->params)
            b.push_back (oldB.at (p->paramID.toStdString()));
        proc->setB (b);
    }
    proc->setParam ("glid", 0.3f);

    const auto engineBefore = proc->glidePatch();
    const auto undoSize = proc->undoStack.size();
    proc->swapAB();

    // The glide is mirrored: 0.3 becomes 1 - 0.3 = 0.7. So the engine, now gliding from the old B
    // towards the old A, sits at the same point as before.
    EXPECT_EQ (proc->getParam ("glid"), 0.7f);
    EXPECT_EQ (proc->undoStack.size(), undoSize + 1);
    const auto a = values (*proc);
    const auto b = bOf (*proc);
    for (int j = 0; j < proc->params.size(); ++j)
    {
        const auto id = proc->params[j]->paramID.toStdString();
        if (id == "glid")
            continue;
        // The knobs show the old B (djup and frys keep their own values) ...
        EXPECT_NEAR (a.at (id), oldB.at (id), 1e-6f * std::max (1.0f, std::abs (oldB.at (id)))) << id;
        // ... and B holds the old A.
        EXPECT_EQ (b[(size_t) j], oldA.at (id)) << id;
    }

    // The engine hears the same setting.
    expectPatchNear (proc->glidePatch(), engineBefore, 1e-6f);

    // Undo brings the old A back (B stays as the swap left it).
    proc->undo();
    // oldA was captured before glid was set to 0.3. Undo restores glid 0.3 too, so the expectation
    // is oldA with glid replaced by 0.3.
    EXPECT_EQ (diff (values (*proc), ([&] { auto v = oldA; v["glid"] = 0.3f; return v; })(), 1e-6f), "");
}

TEST_F (BOps, SwapAtGlideLeavesTheRenderedAudioInPlace)
{
    proc->applyFactory (75);
    proc->diceB();
    proc->setParam ("glid", 0.3f);

    // Twins with the same state; one swaps, one swaps and misses the mirrored position by 0.01.
    auto swapped = make(), missed = make();
    // All three instances, the original included, are restored from one chunk. The renders that
    // follow start from identical states.
    const auto chunk = state (*proc);
    for (auto* p : { proc.get(), swapped.get(), missed.get() })
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Twenty warm-up blocks, asserted sample-identical, prove the three start in step before any
    // swap.
    const auto warm = render (*proc, 20);
    ASSERT_EQ (render (*swapped, 20), warm);
    ASSERT_EQ (render (*missed, 20), warm);

    swapped->swapAB();
    EXPECT_EQ (swapped->getParam ("glid"), 0.7f);
    missed->swapAB();
    missed->setParam ("glid", 0.69f);
    missed->timerCallback();

    // The same render call on all three keeps the comparison sample for sample.
    const auto a = render (*proc, 60, 256, 20 * 256);
    const auto b = render (*swapped, 60, 256, 20 * 256);
    const auto c = render (*missed, 60, 256, 20 * 256);
    float maxDiff = 0.0f, missDiff = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        maxDiff = std::max (maxDiff, std::abs (a[i] - b[i]));
        missDiff = std::max (missDiff, std::abs (a[i] - c[i]));
        peak = std::max (peak, std::abs (a[i]));
    }
    // The output must carry audible signal. Otherwise both differences would be zero and the
    // bounds would prove nothing.
    EXPECT_GT (peak, 1e-3f);

    // The knobs can hold B only to the precision of their normalised ranges (on a
    // skewed range a value may come back a float step or two away), so the sound
    // after the swap matches to float rounding: about 1e-6 at the most, measured.
    EXPECT_LE (maxDiff, 1e-5f) << "peak " << peak;
    // A glide position one hundredth off is far above that.
    EXPECT_GT (missDiff, 1e-4f);
}

//==============================================================================
using ModOps = ProcessorTest;

TEST_F (ModOps, DropsFillAFreeSlotThenStrengthenIt)
{
    // Sets every slot's source to 0, which reads as no source, so the first drop lands in slot 1.
    for (int s = 1; s <= 12; ++s)
        proc->setParam ("m" + juce::String (s) + "Src", 0.0f);

    // The first drop sets 0.35, and each repeat adds 0.175 up to 1. 0.875 + 0.175 = 1.05 is capped
    // to 1.0, and the capped drop still counts as an undo step and a change.
    const float expected[] = { 0.35f, 0.525f, 0.7f, 0.875f, 1.0f, 1.0f };
    for (size_t k = 0; k < std::size (expected); ++k)
    {
        const auto undoSize = proc->undoStack.size();
        const int count = proc->changeCount.load();
        proc->addModulation (1, 0);
        // Source 1 appears as Src parameter value 2 and as src 1 in the patch, so the Src choice
        // is offset by one. Target 0 is stored as Dst 0.
        EXPECT_EQ (proc->getParam ("m1Src"), 2.0f);
        EXPECT_EQ (proc->getParam ("m1Dst"), 0.0f);
        EXPECT_NEAR (proc->getParam ("m1Amt"), expected[k], 1e-6f) << k;
        EXPECT_EQ (proc->getParam ("m2Src"), 0.0f);
        EXPECT_EQ (proc->undoStack.size(), undoSize + 1);
        EXPECT_EQ (proc->changeCount.load(), count + 1);
    }

    // The snapshot the engine got holds the slot.
    const auto p = proc->glidePatch();
    EXPECT_EQ (p.mod[0].src, 1);
    EXPECT_EQ (p.mod[0].amt, 1.0f);
}

TEST_F (ModOps, ResponseCurveDropMakesACutoffBothSlot)
{
    // Preset 0 uses slot 1 (LFO 1 -> Cutoff båda); a drop of LFO 2 takes slot 2.
    proc->addModulation (1, 2);
    // Source 1 to target 2 finds slot 1 already used by another pair, so it takes slot 2 at the
    // starting amount 0.35.
    EXPECT_EQ (proc->getParam ("m2Src"), 2.0f);
    EXPECT_EQ (proc->getParam ("m2Dst"), 2.0f);
    EXPECT_FLOAT_EQ (proc->getParam ("m2Amt"), 0.35f);

    // LFO 1 onto the curve strengthens the existing slot 1.
    const float before = proc->getParam ("m1Amt");
    proc->addModulation (0, 2);
    // A pair that already has a slot is strengthened by 0.175, capped at 1, instead of taking a
    // new slot.
    EXPECT_FLOAT_EQ (proc->getParam ("m1Amt"), std::min (1.0f, before + 0.175f));
    EXPECT_EQ (proc->getParam ("m3Src"), 0.0f);
}

TEST_F (ModOps, AFullMatrixIgnoresANewPair)
{
    for (int s = 1; s <= 12; ++s)
    {
        // Sources cycle through parameter values 1 to 9, and all targets are 3. No slot holds the
        // pair (4, 13), so the drop needs a free slot and finds none.
        proc->setParam ("m" + juce::String (s) + "Src", 1.0f + (float) ((s - 1) % 9));
        proc->setParam ("m" + juce::String (s) + "Dst", 3.0f);
        proc->setParam ("m" + juce::String (s) + "Amt", 0.0f); // a source set counts as used even with amount 0
    }
    const auto before = values (*proc);
    const int count = proc->changeCount.load();

    // With no free slot the drop changes nothing: no undo step and no change count.
    proc->addModulation (4, 13);

    EXPECT_EQ (diff (values (*proc), before), "");
    EXPECT_FALSE (proc->canUndo());
    EXPECT_EQ (proc->changeCount.load(), count);
}

TEST_F (ModOps, DropsNamingNoSourceOrTargetAreIgnored)
{
    const auto before = values (*proc);
    // addModulation takes sources 0 to 8 and targets 0 to 13. Each pair here lies outside on at
    // least one side and is ignored.
    for (auto [src, dst] : { std::pair { -1, 0 }, { 9, 0 }, { 0, -1 }, { 0, 14 }, { 100, 100 } })
        proc->addModulation (src, dst);
    EXPECT_EQ (diff (values (*proc), before), "");
    EXPECT_FALSE (proc->canUndo());
}
