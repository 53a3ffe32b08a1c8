/*
 * Draws the input/output peak meter and the about overlay. Meter reads the processor's published
 * peaks, pubInPeak and pubOutPeak. update() is polled by the content's timer and repaints only
 * when a bar's quantised height or its hot colour changes, while paint() reads the peaks again and
 * draws both bars and their labels. AboutOverlay covers its parent, starts hidden, is shown by the
 * content and hides itself on any click.
 */
#include "Meter.h"
#include "JuceCompat.h"
#include "Sprak.h"
#include "StavLnF.h"
#include "../plugin/PluginProcessor.h"

#include <cmath>

using namespace StavColours;

//==============================================================================
Meter::Meter (KvorProcessor& p) : proc (p)
{
    // The meter takes no clicks, so presses over it go to the component beneath.
    setInterceptsMouseClicks (false, false);
}

// Maps a linear peak onto a -60..0 dB scale and sets hot above -1 dB. Silence, negative levels and
// anything at or below -60 dB give an empty bar. Example: 0.5 is about -6.02 dB, a fill of (60 -
// 6.02) / 60, about 0.90. 1.0 fills the bar and is hot, and levels above 1 are clamped to a full
// bar.
float Meter::fillFraction (float level, bool& hot) noexcept
{
    hot = false;
    if (level > 0.0f)
    {
        const float d = 20.0f * std::log10 (level);
        if (d > -60.0f)
        {
            hot = d > -1.0f;
            return juce::jlimit (0.0f, 1.0f, (d + 60.0f) / 60.0f);
        }
    }
    return 0.0f;
}

void Meter::update()
{
    // A bar only looks different when its top moves by a pixel or its colour flips.
    const float bh = (float) juce::jmax (0, getHeight() - 12);
    bool hi = false, ho = false;
    // Heights are kept in quarter pixels of the bar area, which is the height less the 12 px label
    // strip.
    const float fi = std::round (fillFraction (proc.pubInPeak.load(), hi) * bh * 4.0f);
    const float fo = std::round (fillFraction (proc.pubOutPeak.load(), ho) * bh * 4.0f);

    if (fi != shownIn || fo != shownOut || hi != hotIn || ho != hotOut)
    {
        shownIn = fi;
        shownOut = fo;
        hotIn = hi;
        hotOut = ho;
        repaint();
    }
}

void Meter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float bh = (float) juce::jmax (0, getHeight() - 12);
    // Each bar is at most half the width less 2 px, with up to 4 px between them. On the 36 px
    // meter, bw is 16, ox is 20 and the output bar is 16 px wide.
    const float bw = juce::jmin (W, W * 0.5f - 2.0f);
    const float ox = bw + juce::jmin (W - bw, 4.0f);

    struct Bar { float x, w, level; };
    const Bar bars[] = { { 0.0f, bw, proc.pubInPeak.load() },
                         { ox, W - ox, proc.pubOutPeak.load() } };

    for (const auto& b : bars)
    {
        // The empty bar is a visible track, a step lighter than the header.
        g.setColour (StavColours::raised);
        g.fillRoundedRectangle (b.x, 0.0f, b.w, bh, 2.0f);

        bool hot = false;
        const float f = fillFraction (b.level, hot);
        // The fill grows upward from the bar's bottom; a fill of 0 leaves a zero-height rectangle.
        const float top = (1.0f - f) * bh;
        g.setColour (hot ? EditorColours::red : sodium);
        g.fillRoundedRectangle (b.x, top, b.w, juce::jmax (0.0f, bh - top), 2.0f);
    }

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::tr ("IN"), inLabelArea(), juce::Justification::centredLeft, false);
    g.drawText (sprak::tr ("UT"), outLabelArea(), juce::Justification::centredRight, false);
}

// "OUT" is wider than its bar: the two labels share the strip under both
// bars, "IN" from the left edge and "UT"/"OUT" up to the right edge.
juce::Rectangle<float> Meter::inLabelArea() const
{
    const float W = (float) getWidth();
    // The labels sit in an 11 px strip starting 1 px below the bars. "IN" gets the left half.
    return { 0.0f, (float) juce::jmax (0, getHeight() - 12) + 1.0f, W * 0.5f, 11.0f };
}

juce::Rectangle<float> Meter::outLabelArea() const
{
    const float W = (float) getWidth();
    // The output label spans from 35 % of the width to the right edge.
    return { W * 0.35f, (float) juce::jmax (0, getHeight() - 12) + 1.0f, W * 0.65f, 11.0f };
}

//==============================================================================
AboutOverlay::AboutOverlay (const juce::String& p, const juce::String& s) : product (p), subtitle (s)
{
    // Starts hidden; it is shown only through the content's logo click.
    setVisible (false);
}

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    g.fillAll (ground.withAlpha (0.9f));

    // The card is a fixed 680 x 520 px, centred; in the 1280 x 864 content it starts at (300,
    // 172).
    const int x = (W - 680) / 2;
    const int y = (H - 520) / 2;
    const float fx = (float) x, fy = (float) y;

    g.setColour (StavColours::panel);
    g.fillRoundedRectangle (fx, fy, 680.0f, 520.0f, 8.0f);
    g.setColour (sodium);
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, 679.0f, 519.0f, 8.0f, 1.2f);

    {
        juce::Graphics::ScopedSaveState keep (g);
        // Diagonal stripes run along the card's top 10 px. Each parallelogram repeats every 20 px,
        // and the first starts one period to the left so the clip cuts it at the edge. fillPath
        // uses the current colour, still sodium.
        g.reduceClipRegion (x + 1, y, 678, 10);
        for (int s = x + 1 - 20; s < x + 1 + 678; s += 20)
        {
            const float sx = (float) s;
            juce::Path p;
            p.startNewSubPath (sx, fy + 10.0f);
            p.lineTo (sx + 10.0f, fy);
            p.lineTo (sx + 20.0f, fy);
            p.lineTo (sx + 10.0f, fy + 10.0f);
            p.closeSubPath();
            g.fillPath (p);
        }
    }

    const int bx = x + 44, bw = 592;

    g.setColour (sodium);
    g.setFont (kvcompat::font (46.0f, true, 0.8f));
    g.drawText (sprak::tr ("TRUMVALLA"), bx, y + 38, bw, 48, juce::Justification::centredLeft, true);

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::trU ("OSTRELUN AUDIO"), bx, y + 86, bw, 16, juce::Justification::centredLeft, true);

    g.setColour (text);
    g.setFont (kvcompat::font (24.0f, true));
    g.drawText (sprak::trU ("Byggt i ett båtvarv."), bx, y + 128, bw, 30, juce::Justification::centredLeft, true);

    juce::AttributedString story;
    const auto regular = kvcompat::font (14.5f), bold = kvcompat::font (14.5f, true);
    story.append (sprak::trU ("På 90-talet låg Stockholms fetaste technoklubb i ett skramlande "
                              "båtvarv. Den hette "), regular, text);
    story.append (sprak::trU ("Kajbrus"), bold, sodium);
    story.append (sprak::trU (".\n\nDär lärde jag mig hur techno ska kännas: basen som får "
                              "plåten att skramla, golvet som svettas, och rytmen som hänger efter, "
                              "snubblar och ändå alltid landar på ettan.\n\nNågon sa att min "
                              "musik låter som ett kvorigt kalfongolv. Det tog jag som ett beröm.\n\n"),
                  regular, text);
    story.append (sprak::trU ("KALFON, STAVRING och KVOR"), bold, sodium);
    story.append (sprak::trU (" är byggda i Trumvalla för att låta som det golvet."), regular, text);
    story.setLineSpacing (5.0f);
    story.setJustification (juce::Justification::left);
    story.setWordWrap (juce::AttributedString::byWord);
    story.setReadingDirection (juce::AttributedString::natural);

    juce::TextLayout layout;
    layout.createLayout (story, (float) bw);
    // The story gets 4 px of slack for its last line and is clipped to at most 322 px below its
    // top at y + 170.
    const int th = juce::jmin ((int) layout.getHeight() + 4, 322);
    layout.draw (g, juce::Rectangle<float> ((float) bx, fy + 170.0f, (float) bw, (float) th));

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    // The product line and the close hint share one footer line, one justified left and one right.
    g.drawText (product + sprak::trU ("  ·  ") + subtitle, bx, y + 480, bw, 18,
                juce::Justification::centredLeft, true);
    g.drawText (sprak::trU ("Klicka för att stänga"), bx, y + 480, bw, 18,
                juce::Justification::centredRight, true);
}
