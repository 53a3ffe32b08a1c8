// Drag-and-drop modulation: the drop protocol, the rings on the knobs, the
// source tiles and the matrix panel.

#include "EditorTestUtils.h"
#include "editor/StavLnF.h"
#include "editor/panels/Panels.h"

#include <cmath>

namespace
{
// Used to rebuild the expected ring angles.
constexpr float kPi = juce::MathConstants<float>::pi;

// Only the description matters to these drop targets; the source component is null and the
// position is zero.
juce::DragAndDropTarget::SourceDetails drag (const juce::String& description)
{
    return { juce::var (description), nullptr, {} };
}

// Value-initialised: every slot has source 0, which never draws a ring.
std::array<modui::SlotView, 12> emptySlots()
{
    return {};
}

// Writes the three parameters of one matrix slot, named through kv::slotId. The integer source and
// destination are stored as floats.
void setSlot (KvorProcessor& p, int slot, int src, int dst, float amt)
{
    p.setParam (kv::slotId (slot, "Src"), (float) src);
    p.setParam (kv::slotId (slot, "Dst"), (float) dst);
    p.setParam (kv::slotId (slot, "Amt"), amt);
}

// Clears all 12 slots, so each test starts from an empty matrix whatever the processor's defaults
// are.
void clearMatrix (KvorProcessor& p)
{
    for (int s = 0; s < 12; ++s)
        setSlot (p, s, 0, 0, 0.0f);
}

struct Slot
{
    int src, dst;
    float amt;
};

// Source and destination are rounded back to ints because the parameters hold floats.
Slot slotOf (const KvorProcessor& p, int slot)
{
    return { juce::roundToInt (p.getParam (kv::slotId (slot, "Src"))),
             juce::roundToInt (p.getParam (kv::slotId (slot, "Dst"))),
             p.getParam (kv::slotId (slot, "Amt")) };
}
} // namespace

//==============================================================================
TEST (PanelDropProtocol, DescriptionsAndSourceIndex)
{
    // describeSource prefixes the index with "src:". isSourceDrag needs the prefix at the very
    // start, so a leading blank fails. sourceIndexOf reads the leading digits after the prefix and
    // gives 0 when there are none ("src:7x" gives 7, "src:abc" gives 0).
    EXPECT_EQ (modui::describeSource (0), "src:0");
    EXPECT_EQ (modui::describeSource (8), "src:8");

    struct Case { const char* text; bool ours; int index; };
    const Case cases[] = {
        { "src:0", true, 0 },  { "src:3", true, 3 },     { "src:8", true, 8 },
        { "src:abc", true, 0 }, { "src:", true, 0 },     { "src:7x", true, 7 },
        { "lfo:1", false, 0 }, { "", false, 0 },         { " src:2", false, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (modui::isSourceDrag (juce::var (c.text)), c.ours) << c.text;
        if (c.ours)
        {
            EXPECT_EQ (modui::sourceIndexOf (juce::var (c.text)), c.index) << c.text;
        }
    }
    // A non-text description (a number) does not start with the prefix.
    EXPECT_FALSE (modui::isSourceDrag (juce::var (3)));
}

// Source numbers are 1-based here. Each of 1 to 9 has a fixed colour, and 0, negative numbers and
// anything above 9 fall back to muted.
TEST (PanelDropProtocol, SourceColours)
{
    using namespace StavColours;
    EXPECT_EQ (modui::sourceColour (1), sodium);
    EXPECT_EQ (modui::sourceColour (2), sodium);
    for (int n : { 3, 4, 5 })
        EXPECT_EQ (modui::sourceColour (n), juce::Colour (0xffe0c14f));
    EXPECT_EQ (modui::sourceColour (6), juce::Colour (0xffe56b5c));
    EXPECT_EQ (modui::sourceColour (7), cold);
    EXPECT_EQ (modui::sourceColour (8), juce::Colour (0xffb58cf0));
    EXPECT_EQ (modui::sourceColour (9), concrete);
    for (int n : { 0, -1, 10, 42 })
        EXPECT_EQ (modui::sourceColour (n), muted);
}

//==============================================================================
// Knob of 100 x 126: circular area 100 x 100, centre (50, 50).
TEST (PanelRings, OneRingFromValueToValuePlusHalfAmount)
{
    // Worked example: the value is 0.2 and the amount 0.35, so the ring ends at 0.2 + 0.35 / 2 =
    // 0.375. Angles run from 1.25π over 1.5π of travel, and the first radius is 100 / 2 - 1.5 =
    // 48.5.
    auto slots = emptySlots();
    slots[0] = { 1.0f, 0.0f, 0.35f };
    const auto set = modui::ringsFor (0, 0.2f, 100.0f, 126.0f, slots);
    ASSERT_EQ (set.count, 1);
    const auto& r = set.rings[0];
    EXPECT_EQ (r.slot, 0);
    EXPECT_FLOAT_EQ (r.radius, 48.5f);
    EXPECT_NEAR (r.fromAngle, 1.25f * kPi + 0.2f * 1.5f * kPi, 1e-5f);
    EXPECT_NEAR (r.toAngle, 1.25f * kPi + 0.375f * 1.5f * kPi, 1e-5f);
    EXPECT_FLOAT_EQ (r.end, 0.375f);
    EXPECT_EQ (r.colour, StavColours::sodium);

    // The dot's angle is measured from the top, so it is turned back by π/2 before cos and sin;
    // the dot is placed around the centre (50, 50).
    const float a = 1.25f * kPi + 0.375f * 1.5f * kPi - 0.5f * kPi;
    EXPECT_NEAR (r.dotX, 50.0f + 48.5f * std::cos (a), 1e-4f);
    EXPECT_NEAR (r.dotY, 50.0f + 48.5f * std::sin (a), 1e-4f);
}

// Destination 2 draws on targets 0, 1 and 2; the source and destination are truncated (6.9 becomes
// 6, 0.9 becomes 0). Target 0 therefore gets the rings of slot 0 and slot 3, while targets 4, 13
// and -1 get none.
TEST (PanelRings, WhichSlotsDrawOnWhichKnob)
{
    auto slots = emptySlots();
    slots[0] = { 1.0f, 2.0f, 0.5f };   // LFO 1 -> Cutoff båda
    slots[1] = { 0.0f, 0.0f, 0.5f };   // no source: never a ring
    slots[2] = { 7.0f, 3.0f, -0.3f };  // Följare -> Resonans 1
    slots[3] = { 6.9f, 0.9f, 0.2f };   // truncated: Följare -> Cutoff 1

    struct Case { int target; int rings; };
    const Case cases[] = { { 0, 2 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 0 }, { 13, 0 }, { -1, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (modui::ringsFor (c.target, 0.5f, 100.0f, 126.0f, slots).count, c.rings) << c.target;

    // Negative amount runs below the value.
    const auto res = modui::ringsFor (3, 0.5f, 100.0f, 126.0f, slots);
    // 0.5 - 0.3 / 2 = 0.35. fromAngle stays below toAngle even though the arc runs downward, and
    // source 7's colour is cold.
    EXPECT_FLOAT_EQ (res.rings[0].end, 0.35f);
    EXPECT_LT (res.rings[0].fromAngle, res.rings[0].toAngle);
    EXPECT_EQ (res.rings[0].colour, StavColours::cold);
}

// The ring radii step down by 2.5 from 48.5 and stop at the third value, 43.5, which every later
// ring shares. Slot 5 is empty, so ring 5 belongs to slot 6.
TEST (PanelRings, RadiiShrinkAndShareTheInnermostFromTheThird)
{
    auto slots = emptySlots();
    for (int s = 0; s < 5; ++s)
        slots[(size_t) s] = { (float) (s + 1), 8.0f, 0.1f };
    slots[6] = { 12.0f, 8.0f, 0.1f }; // an unknown source still draws, in muted grey

    const auto set = modui::ringsFor (8, 0.3f, 100.0f, 126.0f, slots);
    ASSERT_EQ (set.count, 6);
    const float expected[6] = { 48.5f, 46.0f, 43.5f, 43.5f, 43.5f, 43.5f };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (set.rings[(size_t) i].radius, expected[i]) << i;
    EXPECT_EQ (set.rings[5].colour, StavColours::muted);
}

// 0.8 + 1.0 / 2 = 1.3 is clipped to 1, the end of the travel: 1.25π + 1.5π = 2.75π.
TEST (PanelRings, ClippedAtTheEndsOfTheTravel)
{
    auto slots = emptySlots();
    slots[0] = { 2.0f, 0.0f, 1.0f };
    auto set = modui::ringsFor (0, 0.8f, 100.0f, 126.0f, slots);
    ASSERT_EQ (set.count, 1);
    EXPECT_FLOAT_EQ (set.rings[0].end, 1.0f);
    EXPECT_NEAR (set.rings[0].toAngle, 2.75f * kPi, 1e-5f);
    // The dot sits at the clipped end: the knob's maximum, lower right.
    const float a = 2.75f * kPi - 0.5f * kPi;
    EXPECT_NEAR (set.rings[0].dotX, 50.0f + 48.5f * std::cos (a), 1e-4f);
    EXPECT_NEAR (set.rings[0].dotY, 50.0f + 48.5f * std::sin (a), 1e-4f);

    // At the minimum with a negative amount: a zero-length arc and the dot at the start.
    slots[0] = { 2.0f, 0.0f, -0.6f };
    // 0 - 0.6 / 2 = -0.3 is clipped to 0, so both angles meet at the start of the travel.
    set = modui::ringsFor (0, 0.0f, 100.0f, 126.0f, slots);
    ASSERT_EQ (set.count, 1);
    EXPECT_FLOAT_EQ (set.rings[0].fromAngle, set.rings[0].toAngle);
    EXPECT_FLOAT_EQ (set.rings[0].end, 0.0f);
    const float a0 = 1.25f * kPi - 0.5f * kPi;
    EXPECT_NEAR (set.rings[0].dotX, 50.0f + 48.5f * std::cos (a0), 1e-4f);
}

// A radius that would be negative is dropped instead of drawn. A knob 20 px high has no circle at
// all, so it draws no rings.
TEST (PanelRings, NoRoomNoRing)
{
    auto slots = emptySlots();
    slots[0] = { 1.0f, 0.0f, 0.5f };
    slots[1] = { 2.0f, 0.0f, 0.5f };
    // Circular area 5 px: the first radius is 1, the second -1.5 (left out).
    auto set = modui::ringsFor (0, 0.5f, 5.0f, 31.0f, slots);
    ASSERT_EQ (set.count, 1);
    EXPECT_FLOAT_EQ (set.rings[0].radius, 1.0f);
    // Only the text strip: no circle at all.
    EXPECT_EQ (modui::ringsFor (0, 0.5f, 64.0f, 20.0f, slots).count, 0);
}

//==============================================================================
struct PanelMod : public ::testing::Test
{
    // Each test starts with an empty matrix, so the first free slot is slot 0.
    void SetUp() override { clearMatrix (proc); }
    KvorProcessor proc;
};

// Drop index 0 is stored as source 1, the destination is the knob's target (0), and the amount
// starts at 0.35. Dropping the same source again strengthens that slot to 0.525 instead of filling
// slot 1.
TEST_F (PanelMod, DropOnCutoffKnobFillsAndStrengthensSlotOne)
{
    FilterPanel panel (proc, 0, {});
    panel.setBounds (0, 0, 330, 240);

    auto& knob = panel.cutKnob;
    // A description without the "src:" prefix is refused.
    EXPECT_TRUE (knob.isInterestedInDragSource (drag ("src:0")));
    EXPECT_FALSE (knob.isInterestedInDragSource (drag ("0")));

    knob.itemDragEnter (drag ("src:0"));
    EXPECT_TRUE (knob.dragOver);
    knob.itemDropped (drag ("src:0"));
    EXPECT_FALSE (knob.dragOver);

    auto s = slotOf (proc, 0);
    EXPECT_EQ (s.src, 1);
    EXPECT_EQ (s.dst, 0);
    EXPECT_NEAR (s.amt, 0.35f, 1e-5f);

    knob.itemDropped (drag ("src:0"));
    s = slotOf (proc, 0);
    EXPECT_NEAR (s.amt, 0.525f, 1e-5f);
    EXPECT_EQ (slotOf (proc, 1).src, 0);

    // The knob draws one ring now (and the painting itself holds up).
    const float u = (float) knob.slider.valueToProportionOfLength (knob.slider.getValue());
    EXPECT_EQ (modui::ringsFor (0, u, (float) knob.getWidth(), (float) knob.getHeight(), modui::readSlots (proc)).count, 1);
    // Painting the whole panel only has to run through without failing.
    juce::Image img (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (img);
    panel.paintEntireComponent (g, true);
}

// Knobs with target -1, such as the bass lock, refuse every source, and a drop on them writes no
// slot. The dub knob takes drop index 5 as source 6 with destination 9.
TEST_F (PanelMod, KnobsWithoutTargetRefuseEverything)
{
    TwinPanel twin (proc);
    for (auto* k : { &twin.basLasKnob, &twin.splitKnob })
    {
        EXPECT_FALSE (k->isInterestedInDragSource (drag ("src:1")));
        k->itemDropped (drag ("src:1"));
    }
    EXPECT_TRUE (twin.fbKnob.isInterestedInDragSource (drag ("src:1")));
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ (slotOf (proc, s).src, 0);

    DubPanel dub (proc, {});
    EXPECT_FALSE (dub.toneKnob.isInterestedInDragSource (drag ("src:1")));
    EXPECT_TRUE (dub.dubKnob.isInterestedInDragSource (drag ("src:1")));
    dub.dubKnob.itemDropped (drag ("src:5"));
    const auto s = slotOf (proc, 0);
    EXPECT_EQ (s.src, 6);
    EXPECT_EQ (s.dst, 9);
}

// The curve's destination is 2, both cutoffs; drop index 3 is stored as source 4 with the default
// 0.35. itemDragExit clears the hover flag that itemDragEnter set.
TEST_F (PanelMod, DropOnTheCurveRoutesToBothCutoffs)
{
    CurveView curve (proc);
    curve.setBounds (0, 0, 556, 116);
    EXPECT_FALSE (curve.isInterestedInDragSource (drag ("3")));
    EXPECT_TRUE (curve.isInterestedInDragSource (drag ("src:3")));

    curve.itemDragEnter (drag ("src:3"));
    EXPECT_TRUE (curve.dragOver);
    curve.itemDragExit (drag ("src:3"));
    EXPECT_FALSE (curve.dragOver);

    curve.itemDropped (drag ("src:3"));
    const auto s = slotOf (proc, 0);
    EXPECT_EQ (s.src, 4);
    EXPECT_EQ (s.dst, 2);
    EXPECT_NEAR (s.amt, 0.35f, 1e-5f);

    // Non-numeric text after the prefix is the first source.
    curve.itemDropped (drag ("src:x"));
    // The parsed index 0 becomes source 1. It differs from slot 0's source, so it takes the next
    // free slot.
    EXPECT_EQ (slotOf (proc, 1).src, 1);
    EXPECT_EQ (slotOf (proc, 1).dst, 2);
}

// The cases fit an alpha of 0.12 + 0.4 x |v|, with |v| clamped to 1 (0.5 gives 0.32). A true
// second argument adds 0.1, and NaN counts as 0.
TEST_F (PanelMod, TileGlow)
{
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (0.0f, false), 0.12f);
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (0.5f, false), 0.32f);
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (-1.0f, false), 0.52f);
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (3.0f, false), 0.52f);
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (3.0f, true), 0.62f);
    EXPECT_FLOAT_EQ (SourceTile::glowAlpha (std::nanf (""), false), 0.12f);

    // The tile paints with the live value of its source.
    SourceTile tile (proc, 6);
    tile.setBounds (0, 0, 60, 20);
    // The tile is built for source 6 and reads its live value from pubSources[6].
    proc.pubSources[6].store (1.0f);
    juce::Image img (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (img);
        tile.paint (g);
    }
    // Sampled above the caption's letters.
    const auto lit = img.getPixelAt (40, 2);
    proc.pubSources[6].store (0.0f);
    juce::Image dim (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (dim);
        tile.paint (g);
    }
    // The follower's tile is cold: more of it shows at full level.
    const auto unlit = dim.getPixelAt (40, 2);
    EXPECT_GT (lit.getGreen(), unlit.getGreen() + 40);
    EXPECT_GT (lit.getBlue(), unlit.getBlue() + 40);
}

// Clearing sets only the sources to 0. Destinations and amounts stay, every row's boxes and amount
// sliders dim to 0.45, and no undo step is added.
TEST_F (PanelMod, RensaClearsSourcesOnlyAndDimsTheRows)
{
    setSlot (proc, 0, 1, 0, 0.35f);
    setSlot (proc, 4, 8, 9, -0.5f);
    setSlot (proc, 11, 9, 13, 1.0f);
    const auto undoBefore = proc.canUndo();

    ModPanel panel (proc, {});
    panel.setBounds (0, 0, 1256, 150);
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.dstBoxes[4]->getAlpha(), 1.0f);
    // An active row's amount track takes the source colour with a fixed alpha.
    EXPECT_EQ (panel.amounts[4]->findColour (juce::Slider::trackColourId),
               juce::Colour (0xffb58cf0).withAlpha ((juce::uint8) 0x8C));

    panel.clearButton.onClick();

    for (int s = 0; s < 12; ++s)
    {
        EXPECT_EQ (slotOf (proc, s).src, 0) << s;
        // Component alpha is stored in 8 bits: 0.45 x 255 = 114.75 becomes 115 / 255 ≈ 0.451,
        // hence the tolerance.
        EXPECT_NEAR (panel.dstBoxes[s]->getAlpha(), 0.45f, 0.003f) << s;
        EXPECT_NEAR (panel.amounts[s]->getAlpha(), 0.45f, 0.003f) << s;
    }
    EXPECT_EQ (slotOf (proc, 4).dst, 9);
    EXPECT_NEAR (slotOf (proc, 4).amt, -0.5f, 1e-5f);
    EXPECT_EQ (slotOf (proc, 11).dst, 13);
    EXPECT_NEAR (slotOf (proc, 11).amt, 1.0f, 1e-5f);
    EXPECT_EQ (proc.canUndo(), undoBefore);
}

// The 12 px margins leave 1232 px. Nine tiles with eight 6 px gaps give (1232 - 48) / 9 = 131.5,
// truncated to 131, so each tile starts 137 px after the previous one.
TEST_F (PanelMod, MatrixLayoutAtDesignSize)
{
    ModPanel panel (proc, {});
    panel.setBounds (0, 0, 1256, 150);

    EXPECT_EQ (panel.clearButton.getBounds(), juce::Rectangle<int> (1160, 7, 56, 22));
    EXPECT_EQ (panel.dice.getBounds(), juce::Rectangle<int> (1222, 7, 22, 22));
    // w = 1232: tiles (1232 - 48) / 9 = 131 wide with 6 between them.
    EXPECT_EQ (panel.tiles[0]->getBounds(), juce::Rectangle<int> (12, 34, 131, 20));
    EXPECT_EQ (panel.tiles[8]->getBounds(), juce::Rectangle<int> (12 + 8 * 137, 34, 131, 20));
    // Column width e = 401; slot 6 is column 1, row 1.
    EXPECT_EQ (panel.srcBoxes[5]->getBounds(), juce::Rectangle<int> (415 + 13, 62 + 21, 94, 19));
    EXPECT_EQ (panel.dstBoxes[5]->getBounds(), juce::Rectangle<int> (415 + 96 + 13, 83, 126, 19));
    EXPECT_EQ (panel.amounts[5]->getBounds(), juce::Rectangle<int> (415 + 96 + 128 + 14, 84, 173, 17));
}

// Double-clicking an amount slider returns it to 0.
TEST_F (PanelMod, AmountDoubleClickReturnsToZero)
{
    ModPanel panel (proc, {});
    EXPECT_TRUE (panel.amounts[0]->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (panel.amounts[0]->getDoubleClickReturnValue(), 0.0);
}
