// The common controls and the look and feel, drawn into images.

#include "EditorTestUtils.h"
#include "editor/Controls.h"
#include "editor/StavLnF.h"

namespace
{
// Paints the component and its children into a fresh ARGB image of the component's own size, over
// the given background, so tests can probe pixels.
juce::Image render (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
    return img;
}

// Clipped edge tables can round an edge pixel differently by one step.
bool nearlySame (juce::Colour a, juce::Colour b)
{
    // Allows two steps per channel, alpha included, which absorbs such edge rounding.
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
}

// Counts pixels whose ARGB matches exactly inside area, so blended antialiased edge pixels are
// left out.
int countColour (const juce::Image& img, juce::Colour colour, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++n;
    return n;
}

// Installs a StavLnF for the scope of a test. The destructor body runs before the members are
// destroyed, so the component drops lnf while it still exists.
struct WithLookAndFeel
{
    explicit WithLookAndFeel (juce::Component& c) : comp (c) { comp.setLookAndFeel (&lnf); }
    ~WithLookAndFeel() { comp.setLookAndFeel (nullptr); }
    StavLnF lnf;
    juce::Component& comp;
};
} // namespace

TEST (Knob, BipolarParameterStartsEmptyAndResetsToZero)
{
    KvorProcessor proc;
    Knob knob;
    WithLookAndFeel laf (knob);
    knob.attach (proc.apvts, "m3Amt", "Mod");
    knob.setSize (64, 90);

    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.0);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 0.0);
    // The slider takes the top 64 × 64 square of the 64 × 90 knob.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 64, 64));

    // At 0 the value arc has no length: nothing in the fill colour.
    auto img = render (knob);
    EXPECT_EQ (countColour (img, StavColours::sodium, { 0, 0, 64, 64 }), 0);

    // At -1 the arc runs from the start to 12 o'clock: sodium on the left only.
    knob.slider.setValue (-1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (proc.getParam ("m3Amt"), -1.0f);
    img = render (knob);
    // Columns 0–29 and 34–63 are the two halves; the 4 px round the 12 o'clock centre line are not
    // checked, leaving room for the arc's end.
    EXPECT_GT (countColour (img, StavColours::sodium, { 0, 0, 30, 64 }), 20);
    EXPECT_EQ (countColour (img, StavColours::sodium, { 34, 0, 30, 64 }), 0);

    // The value text is the parameter's own.
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()),
               proc.apvts.getParameter ("m3Amt")->getCurrentValueAsText());
}

TEST (Knob, UnknownParameterLeavesTheKnobUnbound)
{
    KvorProcessor proc;
    Knob knob;
    knob.attach (proc.apvts, "noSuchParam", "Namn");
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_EQ (knob.label, "Namn");
    // Without a bound parameter there is no double-click return value to reset to.
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());

    const auto before = proc.getParam ("mix");
    knob.slider.setValue (0.3, juce::sendNotificationSync);
    // An unbound slider writes to no parameter, so mix keeps its value.
    EXPECT_FLOAT_EQ (proc.getParam ("mix"), before);

    // Rebinding replaces the attachment.
    knob.attach (proc.apvts, "mix", "Mix");
    ASSERT_NE (knob.attachment, nullptr);
    knob.slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (proc.getParam ("mix"), 0.25f, 1e-5f);
}

TEST (Knob, SmallKnobsKeepOnlyTheirTextStrip)
{
    Knob knob;
    knob.setSize (40, 20);
    // At 20 and 12 px tall only the text strip fits, so the slider gets zero height.
    EXPECT_EQ (knob.slider.getHeight(), 0);
    knob.setSize (40, 12);
    EXPECT_EQ (knob.slider.getHeight(), 0);
    (void) render (knob); // paints without a slider area
}

TEST (RotarySlider, MinimumLineWidth)
{
    // A 20 px slider has a 16 px square: the track is the minimum 2.5 px wide.
    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    WithLookAndFeel laf (s);
    s.setRange (0.0, 1.0);
    s.setValue (1.0);
    s.setSize (20, 20);
    const auto img = render (s);
    // The left edge of the arc at mid-height: about 2.5 px of sodium.
    int run = 0;
    // Scans the left 8 px of row 10, counting strongly red, low-blue pixels as sodium so that
    // antialiased edges are included.
    for (int x = 0; x < 8; ++x)
        if (img.getPixelAt (x, 10).getRed() > 200 && img.getPixelAt (x, 10).getBlue() < 120)
            ++run;
    EXPECT_GE (run, 2);
    EXPECT_LE (run, 3);
}

TEST (RotarySlider, DisabledDrawsTheValueArcMuted)
{
    juce::Component parent;
    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    parent.addAndMakeVisible (s);
    // The look and feel sits on the parent, and the disabled state below also comes from the
    // parent.
    WithLookAndFeel laf (parent);
    s.setRange (0.0, 1.0);
    s.setValue (1.0);
    parent.setSize (60, 60);
    s.setSize (60, 60);
    EXPECT_GT (countColour (render (s), StavColours::sodium, { 0, 0, 60, 60 }), 50);
    // Disabling the parent disables the child too, so the arc is drawn in the muted colour
    // instead.
    parent.setEnabled (false);
    const auto img = render (s);
    EXPECT_EQ (countColour (img, StavColours::sodium, { 0, 0, 60, 60 }), 0);
    EXPECT_GT (countColour (img, StavColours::muted, { 0, 0, 60, 60 }), 50);
}

TEST (TextButtonLook, ToggledOnIsSodiumWithoutAFrame)
{
    juce::TextButton b ("X");
    WithLookAndFeel laf (b);
    b.setSize (60, 24);
    b.setToggleState (true, juce::dontSendNotification);
    const auto img = render (b);
    // (30, 2) lies inside the fill, and (10, 0) lies on the top edge, where a frame would show.
    EXPECT_EQ (img.getPixelAt (30, 2).getARGB(), StavColours::sodium.getARGB());
    EXPECT_EQ (img.getPixelAt (10, 0).getARGB(), StavColours::sodium.getARGB()); // outline in the fill colour
    b.setToggleState (false, juce::dontSendNotification);
    const auto off = render (b);
    // Untoggled, the same interior takes the raised colour.
    EXPECT_EQ (off.getPixelAt (30, 3).getARGB(), StavColours::raised.getARGB());
}

TEST (ChoiceRow, LayoutClickAndSync)
{
    KvorProcessor proc;
    ChoiceRow row (proc, "f1Type", juce::StringArray { "Stege", "Diod", "Skrik", "Svep", "Kam", "Vokal", "Ring" }, 2);
    row.setSize (300, 60);
    ASSERT_EQ (row.buttons.size(), 7);
    // Seven choices in two rows: four columns of 75, rows of 30, the last cell empty.
    EXPECT_EQ (row.buttons[0]->getBounds(), juce::Rectangle<int> (2, 1, 71, 28));
    EXPECT_EQ (row.buttons[3]->getBounds(), juce::Rectangle<int> (227, 1, 71, 28));
    EXPECT_EQ (row.buttons[4]->getBounds(), juce::Rectangle<int> (2, 31, 71, 28));
    EXPECT_EQ (row.buttons[6]->getBounds(), juce::Rectangle<int> (152, 31, 71, 28));

    proc.setParam ("f1Type", 5.0f); // automation
    // The parameter was changed behind the row, so sync is what brings the buttons in line with
    // it.
    row.sync();
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (row.buttons[k]->getToggleState(), k == 5) << k;

    row.buttons[2]->onClick();
    EXPECT_FLOAT_EQ (proc.getParam ("f1Type"), 2.0f);
    EXPECT_TRUE (row.buttons[2]->getToggleState());
    // Clicking the lit button does not toggle it off or change the value.
    row.buttons[2]->onClick(); // the lit button again: same value, still lit
    EXPECT_FLOAT_EQ (proc.getParam ("f1Type"), 2.0f);
    EXPECT_TRUE (row.buttons[2]->getToggleState());
    EXPECT_FALSE (row.buttons[5]->getToggleState());
}

TEST (BarField, LabelWidthZeroGivesTheWholeField)
{
    KvorProcessor proc;
    BarField field;
    field.setSize (200, 20);
    field.attach (proc.apvts, "stegGlide", "Glid", 0);
    EXPECT_EQ (field.slider.getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    field.attach (proc.apvts, "stegGlide", "Glid", 48);
    EXPECT_EQ (field.slider.getBounds(), juce::Rectangle<int> (48, 0, 152, 20));
    EXPECT_EQ (field.slider.getSliderStyle(), juce::Slider::LinearBar);
}

TEST (DiceButton, PipsByFace)
{
    DiceButton die;
    die.setSize (24, 24);
    // A new die shows face 5 and carries the name "dice".
    EXPECT_EQ (die.face, 5);
    EXPECT_EQ (die.getName(), "dice");

    auto pips = [&] (int face)
    {
        die.face = face;
        const auto img = render (die);
        // Count separate pip blobs in the ground colour on a 3 x 3 grid of probes.
        int n = 0;
        // Probes at 27%, 50% and 73% of the square; each probe landing on the ground colour counts
        // as one pip.
        const float fx[] = { 0.27f, 0.5f, 0.73f };
        const float side = 22.0f; // largest square in (1, 1, 22, 22)
        for (float py : fx)
            for (float px : fx)
                if (img.getPixelAt ((int) (1.0f + px * side), (int) (1.0f + py * side)).getARGB()
                    == StavColours::ground.getARGB())
                    ++n;
        return n;
    };
    EXPECT_EQ (pips (1), 1);
    EXPECT_EQ (pips (2), 2);
    EXPECT_EQ (pips (3), 3);
    EXPECT_EQ (pips (4), 4);
    EXPECT_EQ (pips (5), 5);
    EXPECT_EQ (pips (6), 6);

    for (int i = 0; i < 50; ++i)
    {
        // Fifty rolls must each land on a face from 1 to 6.
        die.roll();
        EXPECT_GE (die.face, 1);
        EXPECT_LE (die.face, 6);
    }
}

TEST (Panel, EmptyDiceCallbackHidesTheDie)
{
    KvorProcessor proc;
    Panel quiet (proc, "TVILLING", {});
    EXPECT_FALSE (quiet.dice.isVisible());
    // The callback may be empty, so it is only called when set.
    quiet.dice.onClick ? quiet.dice.onClick() : void(); // nothing to run

    int rolls = 0;
    Panel loud (proc, "GRUS", [&] { ++rolls; });
    EXPECT_TRUE (loud.dice.isVisible());
    loud.dice.onClick();
    EXPECT_EQ (rolls, 1);
    // The tooltip is the localised text from sprak::trU.
    EXPECT_EQ (loud.dice.getTooltip(), sprak::trU ("Slumpa den här delen"));
}

// A small repaint inside the frame must give exactly the pixels of a full paint.
TEST (Panel, PartialRepaintMatchesFullPaint)
{
    KvorProcessor proc;
    Panel panel (proc, "MOD-MATRIS", [] {});
    panel.info = "X glider A till B";
    panel.setSize (400, 150);

    const auto full = render (panel);

    // Areas in the interior, at both corners and across the top strip.
    for (auto area : { juce::Rectangle<int> (40, 60, 50, 30), juce::Rectangle<int> (0, 0, 30, 30),
                       juce::Rectangle<int> (100, 5, 120, 20), juce::Rectangle<int> (380, 130, 20, 20) })
    {
        // Cleared to transparent, like render's default background, so pixels painted on empty
        // space compare equal.
        juce::Image part (juce::Image::ARGB, 400, 150, true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (area);
            panel.paintEntireComponent (g, true);
        }
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_TRUE (nearlySame (part.getPixelAt (x, y), full.getPixelAt (x, y)))
                    << x << "," << y << " in " << area.toString();
    }
}

TEST (ContentPaint, PartialRepaintMatchesFullPaint)
{
    // The language is persisted before the editor is built, so both paints use the same texts.
    kvtest::persistLanguage ("sv");
    KvorProcessor proc;
    KvorEditor editor (proc);
    auto& c = *editor.getContent();
    // One timer tick before painting, so the full and partial paints see the same state.
    c.timerCallback();
    const auto full = kvtest::paintContent (c);

    for (auto area : { juce::Rectangle<int> (100, 20, 200, 20), juce::Rectangle<int> (1238, 16, 30, 48),
                       juce::Rectangle<int> (40, 740, 60, 20), juce::Rectangle<int> (0, 0, 1280, 70) })
    {
        juce::Image part (juce::Image::ARGB, 1280, 864, true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (area);
            c.paintEntireComponent (g, true);
        }
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! nearlySame (part.getPixelAt (x, y), full.getPixelAt (x, y)))
                {
                    ++differing;
                    // Only the first three mismatches are reported; the count still covers them
                    // all.
                    if (differing < 4)
                        ADD_FAILURE() << x << "," << y << " " << part.getPixelAt (x, y).toString() << " vs "
                                      << full.getPixelAt (x, y).toString();
                }
        EXPECT_EQ (differing, 0) << area.toString();
    }
}
