// What the editor shows agrees with what the engine plays: the rhythm lanes
// against the engine's rhythm generators, and the choice boxes against the
// parameters' own lists.

#include "EditorTestUtils.h"
#include "engine/Sources.h"
#include "engine/Tables.h"
#include "plugin/Parameters.h"

#include <set>

TEST (LaneAgreement, TheLaneShowsTheHitsTheEnginePlays)
{
    struct Case { int lane, steps, hits, rot, rate; float magi; };
    const Case cases[] = {
        { 0, 16, 4, 0, 0, 0.0f },   { 0, 16, 5, 3, 0, 0.0f },  { 1, 7, 3, 0, 1, 0.0f },
        { 2, 12, 12, 5, 2, 0.0f },  { 0, 13, 0, 0, 3, 0.0f },  { 1, 32, 31, 31, 4, 0.0f },
        { 0, 16, 4, 0, 0, 1.0f },   { 1, 9, 5, 2, 1, 0.5f },   { 2, 16, 16, 7, 0, 0.8f },
        { 2, 5, 1, 4, 3, 0.3f },    { 0, 1, 1, 0, 0, 1.0f },   { 1, 24, 0, 0, 2, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << ", " << c.steps << " steps, " << c.hits
                                         << " hits, rotation " << c.rot << ", rate " << c.rate << ", magic " << c.magi);
        kv::EuSet eu;
        eu.on = true;
        eu.steps = c.steps;
        eu.hits = c.hits;
        eu.rot = c.rot;
        eu.rate = c.rate;
        eu.decay = 0.01f; // a hit one step earlier has died away

        const int spb = kv::kEuRate[c.rate];
        int mismatches = 0, engineHits = 0;
        // Six bars, so that magic draws several variations.
        for (int64_t k = 0; k < 6 * 4 * spb; ++k)
        {
            const double ppq = ((double) k + 1.0e-4) / spb;
            const bool engineHit = kv::rhythmValue (c.lane, eu, c.magi, ppq, 120.0) > 0.99f;
            const auto lane = LaneView::compute (c.lane, true, c.rate, c.steps, c.hits, c.rot, c.magi, ppq);
            ASSERT_EQ (lane.cur, (int) (k % c.steps));
            const bool drawn = (lane.hits >> lane.cur) & 1u;
            engineHits += engineHit ? 1 : 0;
            if (drawn != engineHit && ++mismatches <= 3)
                ADD_FAILURE() << "step " << k << ": lane " << (drawn ? "hit" : "rest") << ", engine "
                              << (engineHit ? "hit" : "rest");
        }
        EXPECT_EQ (mismatches, 0);
        if (c.hits == 0 && c.magi == 0.0f)
        {
            EXPECT_EQ (engineHits, 0);
        }
    }
}

TEST (ChoiceAgreement, EveryBoundChoiceBoxListsItsParametersChoices)
{
    KvorProcessor proc;
    kvtest::persistLanguage ("sv");
    KvorEditor editor (proc);
    int checked = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            // The boxes list the same choices, in the same order, as the
            // parameter they are bound to; find it by its item count and texts.
            juce::StringArray items;
            for (int i = 0; i < box->getNumItems(); ++i)
                items.add (box->getItemText (i));
            bool found = false;
            for (auto* p : proc.getParameters())
                if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
                    if (choice->choices == items)
                        found = true;
            if (box->getNumItems() > 0 && box != &editor.getContent()->categoryBox && box != &editor.getContent()->presetBox)
            {
                ++checked;
                EXPECT_TRUE (found) << items.joinIntoString ("|");
            }
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*editor.getContent());
    EXPECT_GT (checked, 30);
}
