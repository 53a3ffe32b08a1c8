/*
 * Builds and drives the editor's single content component. The constructor creates the panels,
 * master knobs, meter and header controls, wires their callbacks to the processor's dice, undo and
 * factory-preset calls, and starts a 33 ms timer. Each timer tick polls the processor. A changed
 * changeCount rebuilds the preset boxes, a changed modulation signature repaints the panels and
 * knobs, and the panels, undo button, meter and scale text are refreshed every tick. byCategory is
 * filled once in the constructor and read by both combo boxes. resized() lays everything out at
 * fixed design-size pixels, and paint() draws the header texts only where the clip region reaches
 * them.
 */
#include "KvorContent.h"
#include "JuceCompat.h"
#include "KvorEditor.h"
#include "Sprak.h"
#include "StavLnF.h"
#include "../model/Factory.h"
#include "../plugin/PluginProcessor.h"

#include <cmath>

using namespace StavColours;

// Each panel with its own dice button gets a callback that rolls only that section through
// proc.dice and then repaints the whole content, so the header texts drawn in paint() follow the
// new state.
KvorContent::KvorContent (KvorProcessor& p)
    : proc (p),
      kickButton ("SPARKA"),
      undoButton (juce::String::fromUTF8 ("Ångra")),
      filter1 (p, 0, [this] { proc.dice (KvorProcessor::Filter1); repaint(); }),
      filter2 (p, 1, [this] { proc.dice (KvorProcessor::Filter2); repaint(); }),
      twin (p),
      grus (p, [this] { proc.dice (KvorProcessor::Grus); repaint(); }),
      dub (p, [this] { proc.dice (KvorProcessor::Dub); repaint(); }),
      glid (p),
      rytm (p, [this] { proc.dice (KvorProcessor::Rytm); repaint(); }),
      rorelse (p, [this] { proc.dice (KvorProcessor::Rorelse); repaint(); }),
      mod (p, [this] { proc.dice (KvorProcessor::Mod); repaint(); }),
      mixKnob (p, 13),
      widthKnob (p, 12),
      outKnob (p, 10),
      meter (p),
      about ("KVOR Divo", sprak::trU ("Filtermaskin · 300 presets") + juce::String::fromUTF8 (" · v2.1"))
{
    for (auto* c : std::initializer_list<juce::Component*> { &filter1, &filter2, &twin, &grus, &dub, &glid,
                                                             &rytm, &rorelse, &mod })
        addAndMakeVisible (c);

    for (auto* k : { &mixKnob, &widthKnob, &outKnob })
        k->setOneLineText (true);
    // The three master knobs attach to the "mix", "width" and "out" parameters of the processor's
    // value tree, each with its own fill colour.
    mixKnob.attach (proc.apvts, "mix", "Mix");
    mixKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, concrete);
    widthKnob.attach (proc.apvts, "width", "Bredd");
    widthKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, cold);
    outKnob.attach (proc.apvts, "out", "Ut");
    outKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, EditorColours::pointer);
    addAndMakeVisible (mixKnob);
    addAndMakeVisible (widthKnob);
    addAndMakeVisible (outKnob);
    addAndMakeVisible (meter);

    // Groups factory preset indices by category, in list order. An entry whose cat lies outside
    // 0..kNumCategories-1 joins no group, so neither box ever lists it. Example: if entries 0, 5
    // and 9 have cat 2, byCategory[2] becomes {0, 5, 9}.
    byCategory.assign (kv::kNumCategories, {});
    const auto& list = kv::factoryList();
    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].cat >= 0 && list[(size_t) i].cat < kv::kNumCategories)
            byCategory[(size_t) list[(size_t) i].cat].push_back (i);

    // Combo box ids start at 1 because a JUCE id of 0 means no selection, so category c gets id c
    // + 1.
    for (int c = 0; c < kv::kNumCategories; ++c)
        categoryBox.addItem (juce::String::fromUTF8 (kv::catName (c)), c + 1);

    diceAll.setTooltip (sprak::trU ("Slumpa ett helt nytt läge"));
    kickButton.setTooltip (sprak::trU ("SPARKA: ny rörelse, rytm och modulation, men samma filter och grus"));
    scaleButton.setTooltip (sprak::trU ("Fönstrets storlek. Du kan också dra i hörnet nere till höger"));
    undoButton.setButtonText (sprak::trU ("Ångra"));
    kickButton.setColour (juce::TextButton::buttonColourId, sodiumDk);
    kickButton.setColour (juce::TextButton::textColourOffId, ground);

    diceAll.onClick = [this]
    {
        diceAll.roll();
        proc.dice (KvorProcessor::Allt);
        repaint();
    };
    kickButton.onClick = [this] { proc.dice (KvorProcessor::Sparka); repaint(); };
    undoButton.onClick = [this] { proc.undo(); };

    // Adding n before the modulo keeps the result non-negative. With 300 presets and index 0, (0 -
    // 1 + 300) % 300 gives 299, the last preset.
    prevButton.onClick = [this]
    {
        const int n = (int) kv::factoryList().size();
        proc.applyFactory ((proc.getPresetIndex() - 1 + n) % n);
    };
    nextButton.onClick = [this]
    {
        const int n = (int) kv::factoryList().size();
        // Wraps the other way: index 299 of 300 gives 0.
        proc.applyFactory ((proc.getPresetIndex() + 1) % n);
    };
    // Picking a category loads that category's first preset. An id of 0, an empty category or the
    // category the loaded preset already belongs to does nothing, so a box update that only
    // restates the current state loads nothing.
    categoryBox.onChange = [this]
    {
        const int k = categoryBox.getSelectedId() - 1;
        const auto& fl = kv::factoryList();
        const int index = proc.getPresetIndex();
        const int current = (index >= 0 && index < (int) fl.size()) ? fl[(size_t) index].cat : -1;
        if (k < 0 || k >= (int) byCategory.size() || k == current || byCategory[(size_t) k].empty())
            return;
        proc.applyFactory (byCategory[(size_t) k].front());
    };
    // Item ids are global factory indices plus 1, as set in refreshPresetBoxes, so id 7 loads
    // preset 6. Choosing the already loaded preset does nothing.
    presetBox.onChange = [this]
    {
        const int id = presetBox.getSelectedId();
        if (id > 0 && id != proc.getPresetIndex() + 1)
            proc.applyFactory (id - 1);
    };
    scaleButton.onClick = [this] { cycleScale(); };

    for (auto* c : std::initializer_list<juce::Component*> { &categoryBox, &presetBox, &prevButton, &nextButton,
                                                             &diceAll, &kickButton, &undoButton, &scaleButton })
        addAndMakeVisible (c);

    addChildComponent (about); // last, so that it lies above everything

    // Fills the boxes now; after this the timer keeps them in step whenever changeCount moves.
    refreshPresetBoxes();
    // 33 ms gives about 30 polls of the processor per second.
    startTimer (33);
}

KvorContent::~KvorContent()
{
    // Stops the ticks before the member components are destroyed.
    stopTimer();
}

//==============================================================================
void KvorContent::refreshPresetBoxes()
{
    const auto& list = kv::factoryList();
    const int index = proc.getPresetIndex();
    // An index outside the factory list falls back to category 0.
    const int cat = (index >= 0 && index < (int) list.size()) ? list[(size_t) index].cat : 0;

    categoryBox.setSelectedId (cat + 1, juce::dontSendNotification);

    // Only the current category's presets are listed, numbered 01, 02 and so on within the
    // category, while each item's id stays its global index plus 1.
    presetBox.clear (juce::dontSendNotification);
    if (cat >= 0 && cat < (int) byCategory.size())
    {
        int n = 1;
        for (int i : byCategory[(size_t) cat])
        {
            presetBox.addItem (juce::String (n).paddedLeft ('0', 2) + "  "
                                   + sprak::tr (juce::String::fromUTF8 (list[(size_t) i].entryName)),
                               i + 1);
            ++n;
        }
    }

    const auto name = proc.getPresetName();
    // A name ending in "*" or starting with "Slumpat" has no matching item, so it is shown as free
    // text instead of a selected item.
    if (name.endsWith ("*") || name.startsWith ("Slumpat"))
        presetBox.setText (name, juce::dontSendNotification);
    else
        presetBox.setSelectedId (index + 1, juce::dontSendNotification);
}

// Folds the source, destination and amount of slots m1..m12 into one 64-bit number, so the timer
// can notice a change to the modulation matrix with a single comparison. Amounts are scaled by
// 1000 and truncated, so a change smaller than 0.001 can go unseen.
std::uint64_t KvorContent::modSignature (const KvorProcessor& p)
{
    struct SlotIds
    {
        juce::String src, dst, amt;
    };
    // The 36 parameter ids are built once, on the first call, instead of on every 33 ms tick.
    static const auto ids = []
    {
        std::vector<SlotIds> v;
        for (int i = 1; i <= 12; ++i)
        {
            const auto n = "m" + juce::String (i);
            v.push_back ({ n + "Src", n + "Dst", n + "Amt" });
        }
        return v;
    }();

    // Unsigned arithmetic: the signature wraps instead of overflowing.
    std::uint64_t h = 0;
    for (const auto& id : ids)
    {
        const auto src = (std::int64_t) p.getParam (id.src);
        const auto dst = (std::int64_t) p.getParam (id.dst);
        const auto amt = (std::int64_t) (p.getParam (id.amt) * 1000.0f);
        // Each slot multiplies the running value by 131 and adds its fields with different
        // multipliers, so the same value in another slot or field most likely gives another
        // result. Example: one slot with src 2, dst 3 and amt 0.5 adds 2000006 + 23757 + 500 =
        // 2024263.
        h = h * 131u + (std::uint64_t) src * 1000003u + (std::uint64_t) dst * 7919u + (std::uint64_t) amt;
    }
    return h;
}

// Steps through 0.6, 0.7, 0.8, 0.9 and 1.0, then wraps to 0.6. The 0.01 margin treats a scale just
// below a step as that step. Example: 0.695 gives t = 0.705, so the next scale is 0.8, not 0.7. A
// scale of 1.0 finds no larger step and returns 0.6.
float KvorContent::nextScale (float s)
{
    if (s <= 0.0f)
        return 0.6f;

    const float t = s + 0.01f;
    for (float step : { 0.6f, 0.7f, 0.8f, 0.9f, 1.0f })
        if (step > t)
            return step;
    return 0.6f;
}

void KvorContent::cycleScale()
{
    // Only the enclosing KvorEditor can resize the window; without one the button does nothing.
    if (auto* ed = findParentComponentOfClass<KvorEditor>())
        ed->setScale (nextScale (proc.getUiScale()));
}

void KvorContent::timerCallback()
{
    // Any change to changeCount since the last tick, including the first tick after
    // lastPresetSerial starts at -1, rebuilds the boxes and repaints the header.
    const int serial = proc.changeCount.load();
    if (serial != lastPresetSerial)
    {
        lastPresetSerial = serial;
        refreshPresetBoxes();
        repaint();
    }

    // These components are repainted here only when the signature changes, not on every tick.
    const auto h = modSignature (proc);
    if (h != lastModHash)
    {
        lastModHash = h;
        for (auto* c : std::initializer_list<juce::Component*> { &filter1, &filter2, &twin, &grus, &dub,
                                                                 &mixKnob, &widthKnob, &outKnob })
            c->repaint();
    }

    filter1.refresh();
    filter2.refresh();
    twin.refresh();
    grus.refresh();
    glid.refresh();
    rytm.refresh();
    rorelse.refresh();
    mod.refresh();

    undoButton.setEnabled (proc.canUndo());

    meter.update();

    const float s = proc.getUiScale();
    // Before any scale is stored (s <= 0) the button reads "100 %"; a scale of 0.7 reads "70 %".
    // The text is set only when it differs, so an unchanged scale causes no repaint.
    const int n = s > 0.0f ? juce::roundToInt (s * 100.0f) : 100;
    const auto scaleText = juce::String (n) + " %";
    if (scaleButton.getButtonText() != scaleText)
        scaleButton.setButtonText (scaleText);
}

//==============================================================================
void KvorContent::paint (juce::Graphics& g)
{
    g.fillAll (ground);

    // Live children repaint small areas many times a second: draw the
    // header's texts only where the repainted area reaches them.
    if (g.clipRegionIntersects (logoArea.expanded (4)))
    {
        g.setColour (sodium);
        g.setFont (titleFont());
        // In the 56 px logo area the title takes the top 40 px and the subtitle the bottom 14 px.
        g.drawText ("KVOR DIVO", logoArea.getX(), logoArea.getY(), logoArea.getWidth(),
                    juce::jmax (0, logoArea.getHeight() - 16), juce::Justification::centredLeft, true);

        g.setColour (StavFonts::captionColour (g));
        g.setFont (StavFonts::caption (g));
        g.drawText (sprak::trU ("TRUMVALLA  ·  FILTERMASKIN"),
                    logoArea.withTrimmedTop (juce::jmax (0, logoArea.getHeight() - 14)),
                    juce::Justification::centredLeft, true);
    }

    // One strip, 12 px tall and 14 px above the boxes, runs from the category box's left edge to
    // the preset box's right edge and holds both captions. If the repaint misses it, nothing more
    // is drawn.
    const juce::Rectangle<int> captions (categoryBox.getX(), categoryBox.getY() - 14,
                                         presetBox.getRight() - categoryBox.getX(), 12);
    if (! g.clipRegionIntersects (captions.expanded (4)))
        return;

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    auto caption = [&g] (const juce::Component& box, const juce::String& t)
    {
        g.drawText (t, box.getX(), box.getY() - 14, box.getWidth(), 12, juce::Justification::centredLeft, true);
    };
    caption (categoryBox, sprak::tr ("KATEGORI"));
    // The position caption uses the global index, for example "12 / 300" for preset index 11.
    caption (presetBox, sprak::trU ("PRESET  ·  ") + juce::String (proc.getPresetIndex() + 1) + " / "
                            + juce::String ((int) kv::factoryList().size()));
}

juce::Font KvorContent::titleFont()
{
    // Narrow enough that the title ends before the language toggle.
    return kvcompat::font (32.0f, true, 0.8f);
}

void KvorContent::mouseDown (const juce::MouseEvent& e)
{
    // A click on the logo opens the about overlay. toFront (false) raises it without taking
    // keyboard focus.
    if (logoArea.contains (e.getPosition()))
    {
        about.setVisible (true);
        about.toFront (false);
    }
}

// Works in design-size pixels, since the editor scales the whole component with a transform. After
// a 12 px margin come a 56 px header, rows of 240, 176 and 186 px, and 8 px gaps. The mod panel
// gets the rest: 864 - 24 - 56 - 4 * 8 - 240 - 176 - 186 = 150 px.
void KvorContent::resized()
{
    auto r = getLocalBounds().reduced (12);

    auto header = r.removeFromTop (56);
    logoArea = header.removeFromLeft (180);
    header.removeFromLeft (8);

    // The master knobs take the header's spare width, their texts on one
    // line, so that the knobs themselves are large enough to grab.
    auto right = header.removeFromRight (266);
    // The meter takes 36 px of the 266 px block. After the 8 px gap, 222 px remain for the three
    // knobs, 74 px each.
    meter.setBounds (right.removeFromRight (36).reduced (0, 4));
    right.removeFromRight (8);
    const int kw = right.getWidth() / 3;
    mixKnob.setBounds (right.removeFromLeft (kw));
    widthKnob.setBounds (right.removeFromLeft (kw));
    outKnob.setBounds (right.removeFromLeft (kw));

    auto row = header;
    // The top 20 px of the header are left free for the captions that paint() draws above the
    // boxes.
    row.removeFromTop (20);
    row = row.removeFromTop (28);
    struct Cell { juce::Component* c; int width; int gapAfter; };
    // The widths and gaps add up to 789 px. The header row has 1256 - 180 - 8 - 266 = 802 px, so
    // the row fits.
    const Cell cells[] = { { &categoryBox, 150, 6 }, { &presetBox, 240, 4 }, { &prevButton, 28, 3 },
                           { &nextButton, 28, 12 }, { &diceAll, 86, 6 }, { &kickButton, 92, 6 },
                           { &undoButton, 64, 6 }, { &scaleButton, 58, 0 } };
    for (const auto& cell : cells)
    {
        cell.c->setBounds (row.removeFromLeft (cell.width));
        row.removeFromLeft (cell.gapAfter);
    }

    r.removeFromTop (8);
    auto row1 = r.removeFromTop (240);
    r.removeFromTop (8);
    auto row2 = r.removeFromTop (176);
    r.removeFromTop (8);
    auto row3 = r.removeFromTop (186);
    r.removeFromTop (8);

    filter1.setBounds (row1.removeFromLeft (330));
    row1.removeFromLeft (8);
    filter2.setBounds (row1.removeFromRight (330));
    row1.removeFromRight (8);
    // Twin gets the middle: 1256 - 2 * 330 - 2 * 8 = 580 px.
    twin.setBounds (row1);

    grus.setBounds (row2.removeFromLeft (330));
    row2.removeFromLeft (8);
    dub.setBounds (row2.removeFromLeft (330));
    row2.removeFromLeft (8);
    glid.setBounds (row2);

    rytm.setBounds (row3.removeFromLeft (650));
    row3.removeFromLeft (8);
    rorelse.setBounds (row3);

    mod.setBounds (r);

    // The overlay covers the whole component, so a click anywhere on it reaches the overlay and
    // closes it.
    about.setBounds (getLocalBounds());
}
