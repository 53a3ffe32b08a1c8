// How knobs and bar fields answer the mouse and the keyboard: relative
// drags, Shift for fine steps, reset by double-click and Alt-click, and the
// bar field's text entry.

#include "EditorTestUtils.h"
#include "editor/Controls.h"
#include "editor/StavLnF.h"

namespace
{
// Builds a mouse event at pos with the given buttons, click count and dragged flag. downPos stays
// the original press point for every move, as in one real drag.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                          juce::Point<float> downPos, int clicks = 1, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &c, &c, now, downPos, now, clicks, dragged);
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** Presses at `from`, moves in `steps` equal steps by (dx, dy), releases.
    `shiftFrom` is the step (1-based) from which Shift is held; 0: never. */
void drag (juce::Slider& s, juce::Point<float> from, float dx, float dy, int steps, int shiftFrom = 0)
{
    // Each move covers 1/steps of the whole distance, so Shift can start partway through.
    s.mouseDown (mouseAt (s, from, leftButton, from));
    juce::Point<float> p = from;
    for (int i = 1; i <= steps; ++i)
    {
        p += { dx / (float) steps, dy / (float) steps };
        const auto mods = (shiftFrom > 0 && i >= shiftFrom) ? shiftLeft : leftButton;
        s.mouseDrag (mouseAt (s, p, mods, from, 1, true));
    }
    // The release carries no buttons, as a real release does.
    s.mouseUp (mouseAt (s, p, juce::ModifierKeys(), from, 1, true));
}

// Sets the editor's look and feel on a component for one scope. It clears it in the destructor
// body, before the member LookAndFeel is destroyed, because a component must not keep pointing at
// a destroyed look and feel.
struct Lnf
{
    explicit Lnf (juce::Component& c) : comp (c) { comp.setLookAndFeel (&lnf); }
    ~Lnf() { comp.setLookAndFeel (nullptr); }
    StavLnF lnf;
    juce::Component& comp;
};
} // namespace

// The drag distance a slider needs for its whole range.
constexpr float fullDrag = 250.0f;

TEST (Dragging, KnobsAndBarsMoveRelativeAndATenthWithShift)
{
    // magi runs linearly over 0..1; eu1Hits over 0..32 in whole steps.
    struct Case { const char* what; bool bar; const char* id; float start; float dx, dy; int steps; int shiftFrom; float expected; };
    // 50 px out of the 250 px full range moves 0.2, and Shift moves a tenth of that, 0.02. In the
    // halfway case steps 1 to 5 move 25 px plainly and steps 6 to 10 add 2.5. Knobs take
    // horizontal as well as vertical movement.
    const Case cases[] = {
        { "knob, 50 px up",                 false, "magi",    0.3f,  0.0f, -50.0f, 10, 0, 0.3f + 50.0f / fullDrag },
        { "knob, 50 px up with Shift",      false, "magi",    0.3f,  0.0f, -50.0f, 10, 1, 0.3f + 5.0f / fullDrag },
        { "knob, 50 px right with Shift",   false, "magi",    0.3f, 50.0f,   0.0f, 10, 1, 0.3f + 5.0f / fullDrag },
        { "knob, Shift from halfway",       false, "magi",    0.3f,  0.0f, -50.0f, 10, 6, 0.3f + (25.0f + 2.5f) / fullDrag },
        { "bar, 50 px right",               true,  "magi",    0.3f, 50.0f,   0.0f, 10, 0, 0.3f + 50.0f / fullDrag },
        { "bar, 50 px right with Shift",    true,  "magi",    0.3f, 50.0f,   0.0f, 10, 1, 0.3f + 5.0f / fullDrag },
        { "bar, 30 px left",                true,  "magi",    0.3f, -30.0f,  0.0f, 10, 0, 0.3f - 30.0f / fullDrag },
        // The 48 px Hits field: a 20 px drag moves a few steps from where it was.
        { "Hits, 20 px right",              true,  "eu1Hits", 3.0f, 20.0f,   0.0f, 10, 0, 6.0f },
        { "Hits, 20 px right with Shift",   true,  "eu1Hits", 3.0f, 20.0f,   0.0f, 10, 1, 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KvorProcessor proc;
        Knob knob;
        // Both controls are built each round, but only one is attached and dragged.
        BarField bar;
        juce::Slider* slider = nullptr;
        if (c.bar)
        {
            bar.setSize (48, 18);
            bar.attach (proc.apvts, c.id, {}, 0);
            slider = &bar.slider;
        }
        else
        {
            knob.setSize (64, 90);
            knob.attach (proc.apvts, c.id, "K");
            slider = &knob.slider;
        }
        // Setting the parameter after attach moves the slider through the attachment, which the
        // assertion checks before dragging.
        proc.setParam (c.id, c.start);
        ASSERT_NEAR (slider->getValue(), c.start, 1e-6);

        // (40, 9) lies inside both the 48x18 bar and the 64x90 knob.
        drag (*slider, { 40.0f, 9.0f }, c.dx, c.dy, c.steps, c.shiftFrom);
        // Hits only takes whole steps. 20 px of 250 is 2.56 of its 32 steps, so 3 ends at 6; with
        // Shift it moves 0.256 and stays at 3.
        EXPECT_NEAR (proc.getParam (c.id), c.expected, 1e-3);
    }
}

TEST (Dragging, DoubleClickAndAltClickReset)
{
    struct Case { const char* what; bool bar; bool alt; };
    // Every way must bring eu1Hits from 11 back to 4, its default.
    const Case cases[] = { { "knob, double-click", false, false }, { "knob, Alt-click", false, true },
                           { "bar, double-click", true, false },   { "bar, Alt-click", true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KvorProcessor proc;
        Knob knob;
        BarField bar;
        juce::Slider* slider = nullptr;
        if (c.bar)
        {
            bar.setSize (60, 18);
            bar.attach (proc.apvts, "eu1Hits", {}, 0);
            slider = &bar.slider;
        }
        else
        {
            knob.setSize (64, 90);
            knob.attach (proc.apvts, "eu1Hits", "K");
            slider = &knob.slider;
        }
        proc.setParam ("eu1Hits", 11.0f);
        const juce::Point<float> at (20.0f, 9.0f);

        if (c.alt)
        {
            const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
            // Alt held at the press resets without any drag.
            slider->mouseDown (mouseAt (*slider, at, altLeft, at));
            slider->mouseUp (mouseAt (*slider, at, juce::ModifierKeys::altModifier, at));
        }
        else
        {
            // A real double-click arrives as two press and release pairs with click counts 1 and
            // 2, followed by mouseDoubleClick, so it is replayed in that order.
            for (int clicks = 1; clicks <= 2; ++clicks)
            {
                slider->mouseDown (mouseAt (*slider, at, leftButton, at, clicks));
                slider->mouseUp (mouseAt (*slider, at, juce::ModifierKeys(), at, clicks));
            }
            slider->mouseDoubleClick (mouseAt (*slider, at, leftButton, at, 2));
        }
        EXPECT_FLOAT_EQ (proc.getParam ("eu1Hits"), 4.0f);
    }
}

TEST (BarFieldEntry, AClickDragsAndNeverOpensAnEditor)
{
    KvorProcessor proc;
    BarField bar;
    Lnf lnf (bar);
    bar.setSize (120, 18);
    bar.attach (proc.apvts, "eu1Hits", "Slag", 40);
    const juce::Point<float> at (30.0f, 9.0f);
    // The press and release happen at one point with no movement.
    bar.slider.mouseDown (mouseAt (bar.slider, at, leftButton, at));
    bar.slider.mouseUp (mouseAt (bar.slider, at, juce::ModifierKeys(), at));

    // The entry may not exist or may exist hidden; both count as not opened.
    EXPECT_TRUE (bar.getEntry() == nullptr || ! bar.getEntry()->isVisible());
    // Nor does it take the keyboard: keys typed afterwards belong to the host.
    EXPECT_FALSE (bar.slider.getMouseClickGrabsKeyboardFocus());
    // The bar draws its own value, so any juce::Label child would be the slider's built-in text
    // box.
    for (auto* child : bar.slider.getChildren())
        EXPECT_EQ (dynamic_cast<juce::Label*> (child), nullptr) << "the bar has a framework text box";
    // A click without movement leaves the default 4.
    EXPECT_FLOAT_EQ (proc.getParam ("eu1Hits"), 4.0f);
}

TEST (BarFieldEntry, OpenedOnPurposeStyledAndTakesTheValue)
{
    struct Case { const char* what; int how; const char* typed; float expected; };
    // how: 0 Ctrl-click, 1 Return, 2 a digit typed on the bar
    const Case cases[] = {
        { "Ctrl-click, then 12",      0, "12",   12.0f },
        { "Return, then 7",           1, "7",     7.0f },
        { "typing 9 starts with 9",   2, nullptr, 9.0f },
        { "not a number is refused",  0, "x",     4.0f },
    };
    // An expected 4 means the entry was refused and the default stayed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KvorProcessor proc;
        BarField bar;
        Lnf lnf (bar);
        bar.setSize (120, 18);
        bar.attach (proc.apvts, "eu1Hits", "Slag", 40);
        const juce::Point<float> at (30.0f, 9.0f);

        if (c.how == 0)
        {
            // commandModifier is Ctrl on Linux and Windows and Cmd on macOS.
            const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
            bar.slider.mouseDown (mouseAt (bar.slider, at, ctrlLeft, at));
            bar.slider.mouseUp (mouseAt (bar.slider, at, juce::ModifierKeys::commandModifier, at));
        }
        else if (c.how == 1)
        {
            // keyPressed returns true when the bar consumes the key.
            EXPECT_TRUE (bar.slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        }
        else
        {
            EXPECT_TRUE (bar.slider.keyPressed (juce::KeyPress ('9', {}, '9')));
        }

        auto* entry = bar.getEntry();
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry->isVisible());
        // The entry sits exactly over the slider, in the editor's raised colour, text colour and
        // bold value font.
        EXPECT_EQ (entry->getBounds(), bar.slider.getBounds());
        EXPECT_EQ (entry->findColour (juce::TextEditor::backgroundColourId), StavColours::raised);
        EXPECT_EQ (entry->findColour (juce::TextEditor::textColourId), StavColours::text);
        EXPECT_EQ (entry->getFont().getHeight(), StavFonts::value().getHeight());
        EXPECT_TRUE (entry->getFont().isBold());
        // The value must stay 4 until the entry is committed.
        EXPECT_EQ (proc.getParam ("eu1Hits"), 4.0f) << "opening the entry changed the value";
        if (c.how == 2)
        {
            EXPECT_EQ (entry->getText(), "9");
        }

        // In the digit case the entry already holds the "9" that opened it, so nothing more is
        // typed.
        if (c.typed != nullptr)
            entry->setText (c.typed, false);
        // commitEntry reports whether the text was accepted. "x" is not, so taken is false and the
        // value stays 4.
        const bool taken = bar.commitEntry();
        EXPECT_EQ (taken, c.expected != 4.0f);
        EXPECT_FLOAT_EQ (proc.getParam ("eu1Hits"), c.expected);
        // Closing is a separate call from committing.
        bar.closeEntry();
        EXPECT_FALSE (entry->isVisible());
    }
}

TEST (BarFieldEntry, EscapeLeavesTheValue)
{
    KvorProcessor proc;
    BarField bar;
    bar.setSize (120, 18);
    bar.attach (proc.apvts, "eu1Hits", "Slag", 40);
    bar.openEntry();
    ASSERT_NE (bar.getEntry(), nullptr);
    bar.getEntry()->setText ("20", false);
    bar.getEntry()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    kvtest::pumpMessages(); // the entry reports its keys asynchronously
    // Escape hides the entry without committing the typed "20".
    EXPECT_FALSE (bar.getEntry()->isVisible());
    EXPECT_FLOAT_EQ (proc.getParam ("eu1Hits"), 4.0f);
}

using ChoiceBoxes = kvtest::EditorFixture;

TEST_F (ChoiceBoxes, TheWheelStepsThroughTheItems)
{
    // Scale 1 keeps the boxes at their design size.
    proc.setUiScale (1.0f);
    open();
    int boxes = 0;
    // Visits the whole content tree recursively and tries only combo boxes with at least two
    // items.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->getNumItems() >= 2)
        {
            ++boxes;
            // One notch down on the first item: the second item.
            box->setSelectedItemIndex (0, juce::dontSendNotification);
            juce::MouseWheelDetails wheel {};
            // A negative deltaY is a notch downward.
            wheel.deltaY = -0.25f;
            box->mouseWheelMove (mouseAt (*box, { 10.0f, 5.0f }, {}, { 10.0f, 5.0f }), wheel);
            EXPECT_EQ (box->getSelectedItemIndex(), 1) << box->getItemText (0);
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (content());
    // More than 20 boxes must be found, so the walk cannot pass by finding none.
    EXPECT_GT (boxes, 20);
}

TEST (ModulationDrag, EscapeCancelsTheDrop)
{
    KvorProcessor proc;
    // The knob built for slot 0 writes m1Src, which the loop clears along with the other sources.
    ModKnob knob (proc, 0);
    for (int s = 1; s <= 12; ++s)
        proc.setParam ("m" + juce::String (s) + "Src", 0.0f);
    // The same details serve every call below; dropping them is expected to set m1Src to 2.
    const juce::DragAndDropTarget::SourceDetails details (modui::describeSource (1), nullptr, {});

    modui::beginSourceDrag();
    modui::cancelSourceDrag();
    // After the cancel, the knob neither lights up for the source nor takes its drop.
    EXPECT_FALSE (knob.isInterestedInDragSource (details)) << "a cancelled drag still lights the knob";
    knob.itemDropped (details);
    EXPECT_FLOAT_EQ (proc.getParam ("m1Src"), 0.0f) << "a cancelled drag was dropped";

    // The next drag works again.
    modui::beginSourceDrag();
    // A new beginSourceDrag clears the cancelled state, so the same drop now lands.
    EXPECT_TRUE (knob.isInterestedInDragSource (details));
    knob.itemDropped (details);
    EXPECT_FLOAT_EQ (proc.getParam ("m1Src"), 2.0f);
}
