// The grit and dub panels.

#include "Panels.h"
#include "../JuceCompat.h"
#include "../Sprak.h"
#include "../StavLnF.h"
#include "../../plugin/PluginProcessor.h"

using namespace StavColours;

namespace
{
// Wraps a byte string as UTF-8 for the escaped tooltip below.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

//==============================================================================
GrusPanel::GrusPanel (KvorProcessor& p, std::function<void()> onDiceClick)
    : Panel (p, "GRUS", std::move (onDiceClick)),
      grusKnob (p, 8),
      posRow (p, "grusPos", kv::grusPosNames(), 1),
      typeRow (p, "grusType", kv::grusTypeNames(), 1)
{
    addAndMakeVisible (grusKnob);
    addAndMakeVisible (posRow);
    addAndMakeVisible (typeRow);

    grusKnob.attach (p.apvts, "grus", "Grus");
    grusKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, EditorColours::red);
}

void GrusPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);

    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 44, 0);
    // The grit knob takes up to 100 px on the left. The two captioned rows share the remaining
    // width after a gap of up to 8 px.
    const int knobW = juce::jmin (w, 100);
    grusKnob.setBounds (12, 36, knobW, a);

    int restW = w - knobW;
    const int gap = juce::jmin (restW, 8);
    restW -= gap;
    const int x = 12 + knobW + gap;
    const int f = juce::jmax (restW, 0);

    int y = 36;
    int rest = a;
    // Hands out heights in order and never more than is left, so a short panel loses its lower
    // rows first.
    auto take = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (rest, nominal));
        rest -= t;
        return t;
    };

    int h = take (14);
    // The caption rectangles are stored here and drawn in paintOverChildren.
    placeCaption = { x, y, f, h };
    y += h;
    h = take (26);
    posRow.setBounds (x, y, f, h);
    y += h;
    y += take (10);
    h = take (14);
    typeCaption = { x, y, f, h };
    y += h;
    h = take (26);
    typeRow.setBounds (x, y, f, h);
}

void GrusPanel::paintOverChildren (juce::Graphics& g)
{
    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::tr ("PLATS"), placeCaption, juce::Justification::centredLeft, true);
    g.drawText (sprak::tr ("TYP"), typeCaption, juce::Justification::centredLeft, true);
}

void GrusPanel::refresh()
{
    // Brings both choice rows in line with their current parameter values.
    posRow.sync();
    typeRow.sync();
}

//==============================================================================
DubPanel::DubPanel (KvorProcessor& p, std::function<void()> onDiceClick)
    : Panel (p, "DUBKAMMARE", std::move (onDiceClick)),
      dubKnob (p, 9),
      toneKnob (p, -1)
{
    addAndMakeVisible (dubKnob);
    addAndMakeVisible (toneKnob);

    dubKnob.attach (p.apvts, "dub", "Dub");
    toneKnob.attach (p.apvts, "dubTone", "Ton");
    dubKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, cold);
    toneKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, cold);
    dubKnob.slider.setTooltip (sprak::tr (u8 ("Ekot g\xc3\xa5r tillbaka genom filtren, som i dubtechno")));

    // The item IDs start at 1 so that the attachment can map parameter choices onto them.
    timeBox.addItemList (kv::dubTimeNames(), 1);
    addAndMakeVisible (timeBox);
    if (auto* param = p.apvts.getParameter ("dubTime"))
        timeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*param, timeBox);

    frysButton.setButtonText ("FRYS");
    // FRYS toggles on each click, and its attachment keeps that state tied to the "frys"
    // parameter.
    frysButton.setClickingTogglesState (true);
    frysButton.setColour (juce::TextButton::buttonOnColourId, cold);
    frysButton.setTooltip (sprak::tr ("Ekot fastnar och snurrar"));
    addAndMakeVisible (frysButton);
    if (auto* param = p.apvts.getParameter ("frys"))
        frysAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, frysButton);
}

DubPanel::~DubPanel()
{
    // Releases both attachments while the button and box they are bound to still exist.
    frysAttachment.reset();
    timeAttachment.reset();
}

void DubPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);

    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 44, 0);

    const int dubW = juce::jmin (w, 100);
    dubKnob.setBounds (12, 36, dubW, a);
    int rest = w - dubW;
    // The tone knob takes up to 90 px after the 100 px dub knob. Time and FRYS share whatever is
    // left after a further gap of up to 8 px.
    const int toneW = juce::jmax (0, juce::jmin (rest, 90));
    toneKnob.setBounds (12 + dubW, 36, toneW, a);
    rest -= toneW;

    const int gap = juce::jmax (0, juce::jmin (rest, 8));
    rest -= gap;
    const int x = 12 + dubW + toneW + gap;
    const int r = juce::jmax (rest, 0);

    // Inset 1 px from the knob's top and 2 px shorter than the 26 px slot it sits in.
    timeBox.setBounds (x, 37, r, juce::jmax (juce::jmin (a, 26) - 2, 0));

    int restH = a - juce::jmin (a, 26);
    const int gapH = juce::jmin (restH, 10);
    restH -= gapH;
    const int y = 36 + juce::jmin (a, 26) + gapH;
    // FRYS sits below the time box after a gap of up to 10 px and is at most 40 px tall.
    frysButton.setBounds (x, y, r, juce::jmax (0, juce::jmin (restH, 40)));
}
