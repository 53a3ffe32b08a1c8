// The glide panel: the A/B pad and the B-state actions.

#include "Panels.h"
#include "../JuceCompat.h"
#include "../Sprak.h"
#include "../StavLnF.h"
#include "../../plugin/PluginProcessor.h"

using namespace StavColours;

namespace
{
// Wraps a byte string as UTF-8 for the escaped captions below.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

//==============================================================================
XYPad::XYPad (KvorProcessor& p) : proc (p)
{
    setOpaque (true); // over the panel's surface colour
}

// Maps a pointer position to glid on x and djup on y inside an 8 px margin, with y inverted so
// that moving up raises djup. For example, w = 116 gives sx = 100, and x = 58 reads as 0.5.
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
    // Is the inverse used for drawing, except that djup covers only the lower half. Djup 1 sits at
    // h - 8 - sy/2, the pad's midline.
    return { 8.0f + g * sx, (float) h - 8.0f - (d / 2.0f) * sy };
}

void XYPad::setFrom (juce::Point<float> pos)
{
    // Writes only axes that have travel. setValueNotifyingHost takes a normalised 0..1 value,
    // which is the range n holds.
    const auto n = normalisedAt (pos, getWidth(), getHeight());
    if (auto* glid = proc.apvts.getParameter ("glid"); glid != nullptr && n.x >= 0.0f)
        glid->setValueNotifyingHost (n.x);
    if (auto* djup = proc.apvts.getParameter ("djup"); djup != nullptr && n.y >= 0.0f)
        djup->setValueNotifyingHost (n.y);
    repaint();
}

void XYPad::beginGestures()
{
    // Brackets the edits in change gestures so the host records one edit per drag or click.
    for (auto* id : { "glid", "djup" })
        if (auto* param = proc.apvts.getParameter (id))
            param->beginChangeGesture();
}

void XYPad::endGestures()
{
    for (auto* id : { "glid", "djup" })
        if (auto* param = proc.apvts.getParameter (id))
            param->endChangeGesture();
}

// A press starts nothing yet: a drag writes at once, a click without a drag
// is written when the double-click time has passed, and a double-click
// resets without the host ever seeing the clicked point. Shift moves the
// puck a tenth as far as the pointer.
void XYPad::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    pending = false;
    dragged = false;
    lastPointer = virtualPointer = e.position;
}

void XYPad::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragged)
    {
        dragged = true;
        // Only the first move of a press opens the gestures; mouseUp closes them.
        beginGestures();
    }

    const auto step = e.position - lastPointer;
    lastPointer = e.position;
    // virtualPointer accumulates relative steps, so pressing Shift mid-drag slows the puck without
    // making it jump to the pointer.
    virtualPointer += e.mods.isShiftDown() ? step * 0.1f : step;
    setFrom (virtualPointer);
}

void XYPad::mouseUp (const juce::MouseEvent& e)
{
    if (dragged)
    {
        endGestures();
        dragged = false;
        return;
    }
    if (e.getNumberOfClicks() >= 2)
        return; // the double-click resets
    pendingAt = e.mouseDownPosition;
    pending = true;
    // Waiting 20 ms past the double-click timeout lets a second press cancel the write, through
    // mouseDown's stopTimer.
    startTimer (juce::MouseEvent::getDoubleClickTimeout() + 20);
}

void XYPad::timerCallback()
{
    stopTimer();
    if (! pending)
        return;
    pending = false;
    beginGestures();
    // Writes the point of the original press, bracketed in its own gesture.
    setFrom (pendingAt);
    endGestures();
}

void XYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    stopTimer();
    pending = false;
    beginGestures();
    // The reset values are written inside a gesture, like a drag.
    proc.setParam ("glid", 0.0f);
    proc.setParam ("djup", 1.0f);
    endGestures();
    repaint();
}

void XYPad::follow()
{
    // Compares against the values the last paint drew, and repaints only on a change.
    if (proc.getParam ("glid") != shownGlid || proc.getParam ("djup") != shownDjup)
        repaint();
}

juce::Rectangle<int> XYPad::labelArea (int W, int H)
{
    return { 8, 4, juce::jmax (W - 16, 0), juce::jmin (juce::jmax (H - 8, 0), 16) };
}

juce::Rectangle<int> XYPad::axisLabelArea (int W, int H)
{
    // The patch is the caption's width plus 8 px, centred on the top edge and clipped to the pad.
    const int tw = juce::roundToInt (StavFonts::caption().getStringWidthFloat (sprak::tr ("DJUP"))) + 8;
    return juce::Rectangle<int> (juce::jmin (tw, W), juce::jmin (13, H)).withCentre ({ W / 2, 4 + 7 });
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

    // A and B name the pad's left and right ends; they sit in the top
    // corners, where the puck never goes (it moves in the lower half). The
    // axis name sits on a patch of ground so no grid line runs through it.
    g.setColour (muted);
    g.setFont (StavFonts::button());
    const auto ab = labelArea (W, H);
    g.drawText (sprak::tr ("A"), ab, juce::Justification::topLeft, false);
    g.drawText (sprak::tr ("B"), ab, juce::Justification::topRight, false);

    g.setFont (StavFonts::caption (g));
    const auto axis = axisLabelArea (W, H);
    g.setColour (ground);
    g.fillRect (axis);
    g.setColour (StavFonts::captionColour (g));
    g.drawText (sprak::tr ("DJUP"), axis, juce::Justification::centred, false);

    const float glid = proc.getParam ("glid");
    const float djup = proc.getParam ("djup");
    shownGlid = glid;
    shownDjup = djup;
    const auto puck = puckAt (glid, djup, W, H);

    // The halo stays inside the pad at the ends of the travel.
    const float halo = juce::jmax (7.0f, juce::jmin (16.0f, puck.x - 1.0f, w - 1.0f - puck.x, h - 1.0f - puck.y));
    g.setColour (sodium.withAlpha (0.25f));
    g.fillEllipse (puck.x - halo, puck.y - halo, 2.0f * halo, 2.0f * halo);
    g.setColour (sodium);
    g.fillEllipse (puck.x - 7.0f, puck.y - 7.0f, 14.0f, 14.0f);
    g.setColour (sodium.withAlpha (0.5f));
    // Draws a guide from the left margin to the puck, showing how far glid has travelled.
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

    // Each action may change whether a B exists, so only the status text is repainted.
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

    // A right-hand column up to 150 px wide holds the buttons, and the pad takes the rest less a
    // gap of up to 10 px.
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

    // Three buttons of 26 leave the status text room for three lines.
    int y = 34;
    int h = take (26);
    storeButton.setBounds (cx, y, c, h);
    y += h + take (5);
    h = take (26);
    swapButton.setBounds (cx, y, c, h);
    y += h + take (5);
    h = take (26);
    newBButton.setBounds (cx, y, c, h);
    y += h;

    // The status text gets whatever height remains after the buttons, less 6 px. When the panel is
    // short, the buttons shrink first through take.
    statusArea = { cx, y + 6, c, juce::jmax (rest - 6, 0) };
}

void GlidPanel::paintOverChildren (juce::Graphics& g)
{
    const bool hasB = proc.getHasB();
    // Keeps, as an int, the state this paint showed, so refresh can compare against it.
    shownHasB = hasB ? 1 : 0;
    g.setColour (hasB ? cold : StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    const auto status = hasB ? sprak::tr (u8 ("B \xc3\xa4r sparat. Dra i plattan."))
                             : sprak::tr (u8 ("Inget B \xc3\xa4n. Tryck Spara som B eller NYTT B."));
    g.drawFittedText (status, statusArea, juce::Justification::topLeft, 3, 1.0f);
}

void GlidPanel::refresh()
{
    pad.follow();
    // Repaints the status only when the processor's B state no longer matches what was drawn.
    if ((proc.getHasB() ? 1 : 0) != shownHasB)
        repaint (statusArea);
}
