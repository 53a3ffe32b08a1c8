// The glide panel: the A/B pad and the B-state actions.

#include "Panels.h"
#include "../JuceCompat.h"
#include "../Sprak.h"
#include "../StavLnF.h"
#include "../../plugin/PluginProcessor.h"

using namespace StavColours;

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

//==============================================================================
XYPad::XYPad (KvorProcessor& p) : proc (p)
{
    setOpaque (true); // over the panel's surface colour
}

juce::Point<float> XYPad::normalisedAt (juce::Point<float> pos, int w, int h)
{
    const float sx = (float) juce::jmax (w - 16, 0);
    const float sy = (float) juce::jmax (h - 16, 0);
    // An axis without travel cannot be set from the pointer.
    const float g = sx > 0.0f ? juce::jlimit (0.0f, 1.0f, (pos.x - 8.0f) / sx) : -1.0f;
    const float d = sy > 0.0f ? juce::jlimit (0.0f, 1.0f, (8.0f + sy - pos.y) / sy) : -1.0f;
    return { g, d };
}

juce::Point<float> XYPad::puckAt (float g, float d, int w, int h)
{
    const float sx = (float) juce::jmax (w - 16, 0);
    const float sy = (float) juce::jmax (h - 16, 0);
    return { 8.0f + g * sx, (float) h - 8.0f - (d / 2.0f) * sy };
}

void XYPad::setFrom (juce::Point<float> pos)
{
    const auto n = normalisedAt (pos, getWidth(), getHeight());
    if (auto* glid = proc.apvts.getParameter ("glid"); glid != nullptr && n.x >= 0.0f)
        glid->setValueNotifyingHost (n.x);
    if (auto* djup = proc.apvts.getParameter ("djup"); djup != nullptr && n.y >= 0.0f)
        djup->setValueNotifyingHost (n.y);
    repaint();
}

void XYPad::mouseDown (const juce::MouseEvent& e)
{
    for (auto* id : { "glid", "djup" })
        if (auto* param = proc.apvts.getParameter (id))
            param->beginChangeGesture();
    setFrom (e.position);
}

void XYPad::mouseDrag (const juce::MouseEvent& e)
{
    setFrom (e.position);
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    for (auto* id : { "glid", "djup" })
        if (auto* param = proc.apvts.getParameter (id))
            param->endChangeGesture();
}

void XYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    proc.setParam ("glid", 0.0f);
    proc.setParam ("djup", 1.0f);
    repaint();
}

void XYPad::follow()
{
    if (proc.getParam ("glid") != shownGlid || proc.getParam ("djup") != shownDjup)
        repaint();
}

void XYPad::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;

    g.fillAll (panel);
    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (line);
    for (int j = 1; j <= 3; ++j)
    {
        if (H - 4 > 0)
            g.fillRect ((int) ((float) j * w / 4.0f), 2, 1, H - 4);
        if (W - 4 > 0)
            g.fillRect (2, (int) ((float) j * h / 4.0f), W - 4, 1);
    }

    g.setColour (line2);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    g.setColour (muted);
    g.setFont (kvcompat::font (13.0f, true));
    const juce::Rectangle<int> ab (8, 4, juce::jmax (W - 16, 0), juce::jmax (H - 8, 0));
    g.drawText (sprak::tr ("A"), ab, juce::Justification::centredLeft, false);
    g.drawText (sprak::tr ("B"), ab, juce::Justification::centredRight, false);
    g.setFont (kvcompat::font (9.5f));
    g.drawText (sprak::tr ("DJUP"), juce::Rectangle<int> (6, 4, juce::jmax (W - 12, 0), juce::jmax (H - 8, 0)),
                juce::Justification::centredTop, false);

    const float glid = proc.getParam ("glid");
    const float djup = proc.getParam ("djup");
    shownGlid = glid;
    shownDjup = djup;
    const auto puck = puckAt (glid, djup, W, H);

    g.setColour (sodium.withAlpha (0.25f));
    g.fillEllipse (puck.x - 16.0f, puck.y - 16.0f, 32.0f, 32.0f);
    g.setColour (sodium);
    g.fillEllipse (puck.x - 7.0f, puck.y - 7.0f, 14.0f, 14.0f);
    g.setColour (sodium.withAlpha (0.5f));
    g.drawLine (8.0f, puck.y, puck.x, puck.y, 1.0f);
}

//==============================================================================
GlidPanel::GlidPanel (KvorProcessor& p)
    : Panel (p, "GLID", {}),
      pad (p),
      newBButton ("NYTT B")
{
    info = sprak::tr (u8 ("X glider A till B \xc2\xb7 Y \xc3\xa4r djup"));

    storeButton.setButtonText (sprak::tr ("Spara som B"));
    storeButton.setTooltip (sprak::tr ("Sparar rattarna som B. Skruva sedan fram ett A och glid mellan dem"));
    swapButton.setButtonText (sprak::tr ("Byt A och B"));
    newBButton.setTooltip (sprak::tr (u8 ("Slumpa ett nytt B-l\xc3\xa4ge")));

    storeButton.onClick = [this] { proc.storeB(); repaint (statusArea); };
    swapButton.onClick = [this] { proc.swapAB(); repaint (statusArea); };
    newBButton.onClick = [this]
    {
        newBButton.roll();
        proc.diceB();
        repaint (statusArea);
    };

    addAndMakeVisible (pad);
    addAndMakeVisible (storeButton);
    addAndMakeVisible (swapButton);
    addAndMakeVisible (newBButton);
}

void GlidPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 44, 0);

    const int c = juce::jmin (w, 150);
    const int cx = 12 + w - c;
    pad.setBounds (12, 34, w - c - juce::jmin (w - c, 10), a);

    int rest = a;
    auto take = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (rest, nominal));
        rest -= t;
        return t;
    };

    int y = 34;
    int h = take (30);
    storeButton.setBounds (cx, y, c, h);
    y += h + take (6);
    h = take (30);
    swapButton.setBounds (cx, y, c, h);
    y += h + take (6);
    h = take (30);
    newBButton.setBounds (cx, y, c, h);
    y += h;

    statusArea = { cx, y + 6, c, juce::jmax (rest - 6, 0) };
}

void GlidPanel::paintOverChildren (juce::Graphics& g)
{
    const bool hasB = proc.getHasB();
    shownHasB = hasB ? 1 : 0;
    g.setColour (hasB ? cold : muted);
    g.setFont (kvcompat::font (10.5f));
    const auto text = hasB ? sprak::tr (u8 ("B \xc3\xa4r sparat. Dra i plattan."))
                           : sprak::tr (u8 ("Inget B \xc3\xa4n. Tryck Spara som B eller NYTT B."));
    g.drawFittedText (text, statusArea, juce::Justification::topLeft, 3);
}

void GlidPanel::refresh()
{
    pad.follow();
    if ((proc.getHasB() ? 1 : 0) != shownHasB)
        repaint (statusArea);
}
