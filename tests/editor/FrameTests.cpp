// The editor window's scale rules and the main content: preset browser,
// global actions, undo button, modulation signature, meter and about overlay.

#include "EditorTestUtils.h"
#include "model/Factory.h"

namespace
{
// Converts a UTF-8 literal to a juce::String, so names such as "Ångande Våg" keep their non-ASCII
// letters when compared with the texts the editor shows.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

// Builds a single left-button press at p, with the component as both event and originating
// component and the press position equal to the current one, so handlers see a click with no drag
// and a click count of 1.
juce::MouseEvent clickAt (juce::Component& c, juce::Point<int> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, false);
}
} // namespace

//==============================================================================
TEST (EditorScale, FirstScaleFromTheScreen)
{
    struct Case { int w, h; float scale; int width, height; };
    // Each case is a screen area with the scale and window size expected when nothing is stored.
    // At 1366x768 the scale is 618/864, so the height is exactly 618 and the width is 1280·0.7153
    // ≈ 915.6, rounded to 916. At 1024x600 it is 0.55, the minimum, giving 704x475 (864·0.55 =
    // 475.2). Large screens stop at 1.0.
    const Case cases[] = {
        { 1920, 1080, 1.0f, 1280, 864 },
        { 1366, 768, 618.0f / 864.0f, 916, 618 },
        { 1024, 600, 0.55f, 704, 475 },
        { 3840, 2160, 1.0f, 1280, 864 },
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (0, 0, c.w, c.h);
        // A stored scale of 0 counts as none, so the screen area decides.
        const float s = KvorEditor::firstScale (0.0f, &area);
        EXPECT_NEAR (s, c.scale, 1e-5f) << c.w << "x" << c.h;
        EXPECT_EQ (juce::roundToInt (1280.0f * s), c.width);
        EXPECT_EQ (juce::roundToInt (864.0f * s), c.height);
    }

    // With no screen area and no stored scale the result is 1.0, and a negative stored scale
    // counts as none too.
    EXPECT_FLOAT_EQ (KvorEditor::firstScale (0.0f, nullptr), 1.0f);
    EXPECT_FLOAT_EQ (KvorEditor::firstScale (-1.0f, nullptr), 1.0f);
    // A stored scale is used as it is, even outside the limits.
    const juce::Rectangle<int> small (0, 0, 800, 600);
    EXPECT_FLOAT_EQ (KvorEditor::firstScale (0.8f, &small), 0.8f);
    EXPECT_FLOAT_EQ (KvorEditor::firstScale (0.4f, nullptr), 0.4f);
}

TEST (EditorScale, ScaleButtonSteps)
{
    struct Case { float from, to; };
    // The button steps through 0.6, 0.7, 0.8, 0.9 and 1.0. A value between steps goes to the next
    // step up (0.7153 to 0.8). Values below the first step (0.55, zero, negatives) go to 0.6.
    // 0.995, 1.0 and anything larger wrap round to 0.6.
    const Case cases[] = { { 0.0f, 0.6f }, { -2.0f, 0.6f }, { 0.55f, 0.6f }, { 0.6f, 0.7f }, { 0.7f, 0.8f },
                           { 0.7153f, 0.8f }, { 0.8f, 0.9f }, { 0.9f, 1.0f }, { 0.95f, 1.0f },
                           { 0.995f, 0.6f }, { 1.0f, 0.6f }, { 1.3f, 0.6f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (KvorContent::nextScale (c.from), c.to) << c.from;
}

using EditorWindow = kvtest::EditorFixture;

TEST_F (EditorWindow, StoredScaleReopensAtThatSize)
{
    // A stored 0.8 opens the window at 1280·0.8 = 1024 by 864·0.8 = 691.2, rounded to 691. The
    // content keeps its design size under a 0.8 transform in both axes.
    proc.setUiScale (0.8f);
    open();
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 691);
    // The stored scale is rewritten from the width the window actually got, 1024/1280.
    EXPECT_FLOAT_EQ (proc.getUiScale(), 1024.0f / 1280.0f);
    EXPECT_NEAR (content().getTransform().mat00, 0.8f, 1e-6f);
    EXPECT_NEAR (content().getTransform().mat11, 0.8f, 1e-6f);
    // The language toggle is a child of the window rather than of the scaled content, so its
    // bounds are in window pixels.
    EXPECT_EQ (editor->getToggle().getBounds(), juce::Rectangle<int> (154, 14, 38, 14));
}

TEST_F (EditorWindow, FreshInstanceStoresTheScaleItOpensAt)
{
    // A fresh processor holds no scale (zero or less). Opening stores width/1280, which must lie
    // within the 704 to 1280 limits.
    ASSERT_LE (proc.getUiScale(), 0.0f);
    open();
    EXPECT_GT (proc.getUiScale(), 0.0f);
    EXPECT_FLOAT_EQ (proc.getUiScale(), (float) editor->getWidth() / 1280.0f);
    EXPECT_GE (editor->getWidth(), 704);
    EXPECT_LE (editor->getWidth(), 1280);
}

TEST_F (EditorWindow, LimitsAndAspectRatio)
{
    proc.setUiScale (1.0f);
    open();
    auto* c = editor->getConstrainer();
    // ASSERT stops here, since the lines below dereference the constrainer.
    ASSERT_NE (c, nullptr);
    // The limits are the design size 1280x864 and its 0.55 scale, 704x475, with the ratio fixed to
    // the design's.
    EXPECT_EQ (c->getMinimumWidth(), 704);
    EXPECT_EQ (c->getMinimumHeight(), 475);
    EXPECT_EQ (c->getMaximumWidth(), 1280);
    EXPECT_EQ (c->getMaximumHeight(), 864);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1280.0 / 864.0);
    EXPECT_TRUE (editor->isResizable());

    struct Case { int w, h; };
    // The asks are too wide, too small, too tall for the ratio and too wide for it. Each must end
    // within the limits at the design ratio, within 0.01 because sizes are whole pixels, and the
    // stored scale must follow the resulting width.
    const Case asks[] = { { 2000, 900 }, { 300, 200 }, { 1000, 864 }, { 900, 500 } };
    for (const auto& a : asks)
    {
        editor->setBoundsConstrained ({ 0, 0, a.w, a.h });
        const int w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, 704);
        EXPECT_LE (w, 1280);
        EXPECT_GE (h, 475);
        EXPECT_LE (h, 864);
        EXPECT_NEAR ((double) w / h, 1280.0 / 864.0, 0.01) << w << "x" << h;
        EXPECT_FLOAT_EQ (proc.getUiScale(), (float) w / 1280.0f);
    }
}

TEST_F (EditorWindow, ScaleButtonCyclesTheWindow)
{
    proc.setUiScale (1.0f);
    open();
    // 1216/1280 = 0.95, between two of the button's steps.
    editor->setSize (1216, 821); // a corner drag to 95 %
    // The button text is read after a tick, once the content's timer has seen the new size.
    tick();
    EXPECT_EQ (content().scaleButton.getButtonText(), "95 %");

    // From 0.95 the next step is 1.0, so the window returns to the full 1280x864.
    content().scaleButton.onClick();
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 864);
    tick();
    EXPECT_EQ (content().scaleButton.getButtonText(), "100 %");

    // From 1.0 the button wraps to 0.6 and climbs. Widths are 1280 and heights 864 times 0.6 to
    // 1.0, rounded (864·0.7 = 604.8 to 605, 864·0.9 = 777.6 to 778). The sixth click wraps again.
    const int widths[] = { 768, 896, 1024, 1152, 1280, 768 };
    const int heights[] = { 518, 605, 691, 778, 864, 518 };
    for (int i = 0; i < 6; ++i)
    {
        content().scaleButton.onClick();
        EXPECT_EQ (editor->getWidth(), widths[i]);
        EXPECT_EQ (editor->getHeight(), heights[i]);
    }
    tick();
    EXPECT_EQ (content().scaleButton.getButtonText(), "60 %");
}

//==============================================================================
using Browser = kvtest::EditorFixture;

TEST_F (Browser, FreshInstanceShowsPresetOne)
{
    open();
    tick();
    // Six categories of 50 presets make up the 300 factory presets. The preset box's item ID is
    // the preset index plus one, and its text is the position in the category as two digits, two
    // spaces and the name.
    EXPECT_EQ (content().categoryBox.getText(), "DJ-SVEP");
    EXPECT_EQ (content().categoryBox.getNumItems(), 6);
    EXPECT_EQ (content().presetBox.getNumItems(), 50);
    EXPECT_EQ (content().presetBox.getText(), u8 ("01  Ångande Våg"));
    EXPECT_EQ (content().presetBox.getSelectedId(), 1);
    EXPECT_EQ (content().presetBox.getItemText (49), u8 ("50  Vaken Kalfon"));
}

TEST_F (Browser, NextAndPreviousWrapAndCrossCategories)
{
    open();
    auto& c = content();

    // Index 299 is the last preset, in the last category, so next wraps to 0 and previous wraps
    // back to 299.
    proc.applyFactory (299);
    tick();
    EXPECT_EQ (c.categoryBox.getText(), "KAOS");
    c.nextButton.onClick();
    EXPECT_EQ (proc.getPresetIndex(), 0);

    c.prevButton.onClick();
    EXPECT_EQ (proc.getPresetIndex(), 299);

    // Index 49 ends the first category, so next crosses into the second. The category box shows ID
    // 2, the preset box uses global ID 51, and its text restarts at "01".
    proc.applyFactory (49);
    c.nextButton.onClick();
    EXPECT_EQ (proc.getPresetIndex(), 50);
    tick();
    EXPECT_EQ (c.categoryBox.getSelectedId(), 2);
    EXPECT_EQ (c.categoryBox.getText(), "DUB");
    EXPECT_EQ (c.presetBox.getSelectedId(), 51);
    EXPECT_EQ (c.presetBox.getText(), u8 ("01  Blöt Kulvert"));
    EXPECT_EQ (proc.getPresetName(), u8 ("Blöt Kulvert"));
}

TEST_F (Browser, NextWalksThroughAllPresets)
{
    open();
    auto& c = content();
    const auto& list = kv::factoryList();
    // Walks all 300 steps, the last one wrapping to 0. The expected number is index % 50 + 1,
    // padded to two digits; index 159, for example, gives "10". ASSERT stops at the first mismatch
    // instead of reporting hundreds.
    for (int i = 1; i <= 300; ++i)
    {
        c.nextButton.onClick();
        tick();
        const int index = i % 300;
        ASSERT_EQ (proc.getPresetIndex(), index);
        ASSERT_EQ (c.categoryBox.getSelectedId(), list[(size_t) index].cat + 1);
        ASSERT_EQ (c.presetBox.getSelectedId(), index + 1);
        ASSERT_EQ (c.presetBox.getText(), juce::String (index % 50 + 1).paddedLeft ('0', 2) + "  "
                                              + u8 (list[(size_t) index].entryName));
        ASSERT_EQ (proc.getPresetName(), u8 (list[(size_t) index].entryName));
    }
}

TEST_F (Browser, CategoryAndPresetBoxesLoadPresets)
{
    open();
    auto& c = content();
    proc.applyFactory (7);
    tick();

    // The category the preset already belongs to: nothing happens.
    const int before = proc.changeCount.load();
    c.categoryBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (proc.changeCount.load(), before);
    EXPECT_EQ (proc.getPresetIndex(), 7);

    // Category 4 loads its first preset, 3·50 = 150, shown as item ID 151 once a tick refreshes
    // the box.
    c.categoryBox.setSelectedId (4, juce::sendNotificationSync); // SKRIK
    EXPECT_EQ (proc.getPresetIndex(), 150);
    tick();
    EXPECT_EQ (c.presetBox.getSelectedId(), 151);

    // Item ID 160 is index 159, tenth in its category.
    c.presetBox.setSelectedId (160, juce::sendNotificationSync);
    EXPECT_EQ (proc.getPresetIndex(), 159);
    const int after = proc.changeCount.load();
    tick(); // refreshing the boxes never loads a preset
    tick();
    EXPECT_EQ (proc.changeCount.load(), after);
    EXPECT_EQ (c.presetBox.getText(), u8 ("10  Sjunkande Fläkt"));
}

TEST_F (Browser, EditedAndRandomNamesShowAsPlainText)
{
    open();
    auto& c = content();
    proc.applyFactory (120);
    tick();

    // The edited name matches no factory entry, and raising changeCount by hand makes the next
    // tick refresh the boxes. The box then shows the name as plain text with no item selected (ID
    // 0), and the category stays.
    proc.setPresetName (u8 ("Dimmig Pöl*"));
    proc.changeCount++;
    tick();
    EXPECT_EQ (c.presetBox.getText(), u8 ("Dimmig Pöl*"));
    EXPECT_EQ (c.presetBox.getSelectedId(), 0);
    EXPECT_EQ (c.categoryBox.getText(), "PUMP");

    // A real dice of everything.
    c.diceAll.onClick();
    tick();
    EXPECT_TRUE (proc.getPresetName().startsWith ("Slumpat")) << proc.getPresetName();
    EXPECT_EQ (c.presetBox.getText(), proc.getPresetName());
    EXPECT_EQ (c.presetBox.getSelectedId(), 0);
    EXPECT_EQ (c.categoryBox.getText(), "PUMP");
    EXPECT_GE (c.diceAll.face, 1);
    EXPECT_LE (c.diceAll.face, 6);
}

TEST_F (Browser, RandomNamesStayUntranslatedInEnglish)
{
    // In English the category is translated, but the random name is shown exactly as the processor
    // holds it.
    open ("en");
    auto& c = content();
    c.diceAll.onClick();
    tick();
    EXPECT_EQ (c.presetBox.getText(), proc.getPresetName());
    EXPECT_EQ (c.categoryBox.getText(), "DJ SWEEP");
}

TEST_F (Browser, UndoButtonFollowsTheHistory)
{
    open();
    auto& c = content();
    tick();
    EXPECT_FALSE (c.undoButton.isEnabled());

    // The kick records its snapshot at once, but the undo button's state only follows on the next
    // tick.
    c.kickButton.onClick(); // kick it: records a snapshot
    EXPECT_FALSE (c.undoButton.isEnabled());
    tick();
    EXPECT_TRUE (c.undoButton.isEnabled());

    const auto name = proc.getPresetName();
    // Undo restores the state from before the kick, the first factory preset. With the history
    // then empty, the button is disabled again and item 1 is selected.
    c.undoButton.onClick();
    EXPECT_EQ (proc.getPresetName(), u8 ("Ångande Våg"));
    EXPECT_NE (proc.getPresetName(), name);
    tick();
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_EQ (c.presetBox.getSelectedId(), 1);
}

//==============================================================================
using ContentTimer = kvtest::EditorFixture;

TEST_F (ContentTimer, ModulationSignature)
{
    open();
    // All 12 slots are cleared first, so the signature starts at 0 and only the changes below
    // count.
    for (int s = 1; s <= 12; ++s)
    {
        proc.setParam ("m" + juce::String (s) + "Src", 0.0f);
        proc.setParam ("m" + juce::String (s) + "Dst", 0.0f);
        proc.setParam ("m" + juce::String (s) + "Amt", 0.0f);
    }
    EXPECT_EQ (KvorContent::modSignature (proc), 0u);

    proc.setParam ("m12Src", 3.0f);
    proc.setParam ("m12Amt", 0.5f);
    // With only slot 12 set, the signature is source·1000003 plus the amount in thousandths:
    // 3·1000003 + 500.
    const auto h = KvorContent::modSignature (proc);
    EXPECT_EQ (h, 3u * 1000003u + 500u);

    // 0.5004 still truncates to 500 thousandths, so the signature is unchanged, while 0.6 gives
    // 600.
    proc.setParam ("m12Amt", 0.5004f);
    EXPECT_EQ (KvorContent::modSignature (proc), h);
    proc.setParam ("m12Amt", 0.6f);
    EXPECT_NE (KvorContent::modSignature (proc), h);

    // -0.25 gives -250, which the unsigned arithmetic subtracts from 3·1000003.
    proc.setParam ("m12Amt", -0.25f); // truncates toward zero
    EXPECT_EQ (KvorContent::modSignature (proc), 3u * 1000003u - 250u);

    // A tick stores the current signature in lastModHash.
    tick();
    EXPECT_EQ (content().lastModHash, KvorContent::modSignature (proc));
}

//==============================================================================
TEST (MeterFill, FillRules)
{
    // Levels up to 0.001 show nothing, and 1.0 or more fill the bar. The values between fit a 60
    // dB scale, fill = (20·log10(level) + 60) / 60. For example, 0.01 is −40 dB, giving 1/3, and
    // 0.5 is about −6.02 dB, giving about 0.8997. 0.95 already counts as hot.
    struct Case { float level, fill; bool hot; };
    const Case cases[] = {
        { 0.0f, 0.0f, false }, { -1.0f, 0.0f, false }, { 0.0005f, 0.0f, false }, { 0.001f, 0.0f, false },
        { 0.01f, 1.0f / 3.0f, false }, { 0.5f, 0.89965f, false }, { 0.95f, 0.99257f, true },
        { 1.0f, 1.0f, true }, { 4.0f, 1.0f, true },
    };
    for (const auto& c : cases)
    {
        // hot starts as the opposite of the expected flag, so the check proves fillFraction wrote
        // it.
        bool hot = ! c.hot;
        EXPECT_NEAR (Meter::fillFraction (c.level, hot), c.fill, 1e-4f) << c.level;
        EXPECT_EQ (hot, c.hot) << c.level;
    }
}

TEST (MeterFill, BarsPaintFromTheBottom)
{
    KvorProcessor proc;
    Meter meter (proc);
    meter.setSize (30, 48);
    proc.pubInPeak = 0.5f;
    proc.pubOutPeak = 2.0f;

    juce::Image img (juce::Image::ARGB, 30, 48, true);
    {
        juce::Graphics g (img);
        meter.paint (g);
    }
    // Bars are 36 px high: the input is filled 90 % (top at y 3.6), the output fully, in red.
    // The empty part is a track a step lighter than the header's ground.
    ASSERT_NE (StavColours::raised.getARGB(), StavColours::ground.getARGB());
    // Pixel (6, 2) lies above the input bar's top at y 3.6, so it shows the track, while (6, 20)
    // and (6, 34) are inside the filled part.
    EXPECT_EQ (img.getPixelAt (6, 2).getARGB(), StavColours::raised.getARGB());
    EXPECT_EQ (img.getPixelAt (6, 20).getARGB(), StavColours::sodium.getARGB());
    EXPECT_EQ (img.getPixelAt (6, 34).getARGB(), StavColours::sodium.getARGB());
    // The output at 2.0 is full and hot, so even its top rows are red.
    EXPECT_EQ (img.getPixelAt (23, 2).getARGB(), EditorColours::red.getARGB());
    EXPECT_EQ (img.getPixelAt (15, 20).getAlpha(), 0); // the gap between the bars

    // With the input at zero its fill is 0, so the whole input column shows the track.
    proc.pubInPeak = 0.0f;
    juce::Image silent (juce::Image::ARGB, 30, 48, true);
    {
        juce::Graphics g (silent);
        meter.paint (g);
    }
    EXPECT_EQ (silent.getPixelAt (6, 20).getARGB(), StavColours::raised.getARGB());
    EXPECT_EQ (silent.getPixelAt (6, 34).getARGB(), StavColours::raised.getARGB());
}

//==============================================================================
using About = kvtest::EditorFixture;

TEST_F (About, TitleBlockOpensAndAnyClickCloses)
{
    open();
    auto& c = content();
    EXPECT_EQ (c.logoArea, juce::Rectangle<int> (12, 12, 180, 56));
    EXPECT_FALSE (c.about.isVisible());

    // (300, 40) lies right of logoArea, which spans x 12 to 191.
    c.mouseDown (clickAt (c, { 300, 40 })); // outside the title block
    EXPECT_FALSE (c.about.isVisible());

    // The top-left corner lies inside the rectangle, so the click opens the overlay, which then
    // covers the whole content.
    c.mouseDown (clickAt (c, { 12, 12 })); // its top left corner counts
    EXPECT_TRUE (c.about.isVisible());
    EXPECT_EQ (c.about.getBounds(), c.getLocalBounds());
    // Above every other child except the tooltip window, which stays on top.
    for (int i = c.getIndexOfChildComponent (&c.about) + 1; i < c.getNumChildComponents(); ++i)
        EXPECT_EQ (c.getChildComponent (i), &c.tooltips);

    // A click anywhere on the overlay closes it, here one far from the card.
    c.about.mouseDown (clickAt (c.about, { 900, 800 }));
    EXPECT_FALSE (c.about.isVisible());

    // The language toggle lies over the title block but belongs to the window,
    // so its clicks never reach the content.
    EXPECT_EQ (editor->getToggle().getParentComponent(), editor.get());
}

TEST_F (About, OverlayTextsFollowTheLanguage)
{
    open ("sv");
    auto& c = content();
    EXPECT_EQ (c.about.subtitle, u8 ("Filtermaskin · 300 presets · v2.1"));
    c.about.setVisible (true);
    // The Swedish image is painted before the editor is destroyed, and the English one comes from
    // a new editor. Over 500 differing pixels show that the overlay's texts follow the language.
    const auto sv = kvtest::paintContent (c);
    editor.reset();

    open ("en");
    EXPECT_EQ (content().about.subtitle, u8 ("Filter machine · 300 presets · v2.1"));
    content().about.setVisible (true);
    const auto en = kvtest::paintContent (content());
    EXPECT_GT (kvtest::differingPixels (sv, en), 500);

    // The card is drawn on the dimmed background: panel colour inside, sodium stripes on top.
    EXPECT_EQ (en.getPixelAt (600, 400).getARGB(), StavColours::panel.getARGB());
    // (600, 400) falls inside the card, and (310, 176) falls on one of its sodium stripes.
    EXPECT_EQ (en.getPixelAt (310, 176).getARGB(), StavColours::sodium.getARGB());
}

//==============================================================================
using Layout = kvtest::EditorFixture;

TEST_F (Layout, ContentGeometryAtTheDesignSize)
{
    open();
    auto& c = content();
    // Bounds are in design coordinates, since the content is scaled by a transform rather than
    // laid out again.
    struct Case { juce::Component* comp; int x, y, w, h; };
    const Case cases[] = {
        { &c.categoryBox, 200, 32, 150, 28 }, { &c.presetBox, 356, 32, 240, 28 },
        { &c.prevButton, 600, 32, 28, 28 },   { &c.nextButton, 631, 32, 28, 28 },
        { &c.diceAll, 671, 32, 86, 28 },      { &c.kickButton, 763, 32, 92, 28 },
        { &c.undoButton, 861, 32, 64, 28 },   { &c.scaleButton, 931, 32, 58, 28 },
        { &c.mixKnob, 1002, 12, 74, 56 },     { &c.widthKnob, 1076, 12, 74, 56 },
        { &c.outKnob, 1150, 12, 74, 56 },     { &c.meter, 1232, 16, 36, 48 },
        { &c.filter1, 12, 76, 330, 240 },     { &c.twin, 350, 76, 580, 240 },
        { &c.filter2, 938, 76, 330, 240 },    { &c.grus, 12, 324, 330, 176 },
        { &c.dub, 350, 324, 330, 176 },       { &c.glid, 688, 324, 580, 176 },
        { &c.rytm, 12, 508, 650, 186 },       { &c.rorelse, 670, 508, 598, 186 },
        { &c.mod, 12, 702, 1256, 150 },       { &c.about, 0, 0, 1280, 864 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (k.comp->getBounds(), juce::Rectangle<int> (k.x, k.y, k.w, k.h)) << k.comp->getName();

    // Painted at the design size: ground background, sodium title.
    const auto img = kvtest::paintContent (c);
    // (2, 2) lies in the 12 px margin, so it shows the ground.
    EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), StavColours::ground.getARGB());
    int sodiumPixels = 0;
    // Counts sodium pixels in rows 12 to 51 and columns 12 to 191, inside logoArea. More than 200
    // shows the title was drawn.
    for (int y = 12; y < 52; ++y)
        for (int x = 12; x < 192; ++x)
            if (img.getPixelAt (x, y).getARGB() == StavColours::sodium.getARGB())
                ++sodiumPixels;
    EXPECT_GT (sodiumPixels, 200);
}
