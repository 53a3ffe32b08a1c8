// The two filter panels, the twin panel and the live response curve.

#include "Panels.h"
#include "../JuceCompat.h"
#include "../../engine/Tables.h"
#include "../Sprak.h"
#include "../StavLnF.h"
#include "../../plugin/PluginProcessor.h"

#include <cmath>

using namespace StavColours;

namespace
{
// Wraps a byte string as UTF-8, so the escaped non-ASCII captions in this file reach juce::String
// intact.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

// The vowel filter's own formant table.
constexpr const auto& kFormants = kv::kVowelFormants;

// One point per step of j from 0 to 160. Because paint divides by 160, the first point lands at 20
// Hz and x = 0, and the last at 20 kHz and x = w.
constexpr int kCurvePoints = 161;
const juce::Colour kCurveColour { 0xfff2efe8 };
} // namespace

// Returns the morph caption for a filter type. The type is clamped into 0..6, so 9 shows the last
// hint and -1 shows the first.
const char* kv::morphHint (int type)
{
    static const char* const hints[7] = {
        "24 dB till 12 dB",
        "mer sur, mindre bas",
        "lowpass till bandpass",
        "lowpass, notch, highpass",
        "positiv till ih\xc3\xa5lig",
        "A, E, I, O, U",
        "hur mycket ring",
    };
    return hints[juce::jlimit (0, 6, type)];
}

//==============================================================================
CurveView::CurveView (KvorProcessor& p) : proc (p)
{
    // Drawn over the panel's own surface colour, so nothing behind it repaints.
    setOpaque (true);
}

// Gives a closed-form sketch of one filter's magnitude in dB at frequency f. x is f relative to
// the cutoff fc, and peak is a resonance bump of 24·res² dB at x = 1. For example, res 0.5 gives 6
// dB at the cutoff, and at x = 1.5 the divisor is 11, leaving about 0.55 dB.
float CurveView::magDb (int type, float f, float fc, float res, float m)
{
    const float x = f / fc;
    const float peak = 24.0f * res * res / (40.0f * (x - 1.0f) * (x - 1.0f) + 1.0f);

    switch (type)
    {
        case 0: // Stege: 24 dB per octave at morph 0, 12 dB at morph 1
            // At x = 1 the slope term is -10·log10(2), about -3 dB. Far above the cutoff, x^8
            // dominates and falls 80 dB per decade, and morph 1 lowers the exponent to 4, halving
            // the slope.
            return -10.0f * std::log10 (std::pow (x, 8.0f - 4.0f * m) + 1.0f) + peak;

        case 1: // Diod
        {
            float v = -10.0f * std::log10 (std::pow (x, 6.0f) + 1.0f) + 0.8f * peak;
            // t runs from 0.2 at morph 0 to 0.5 at morph 1. Below t·fc the curve loses a further
            // 30 dB per unit of x, so morph 1 at x = 0.3 loses 6 dB.
            const float t = 0.3f * m + 0.2f;
            if (x < t)
                v -= 30.0f * (t - x);
            return v;
        }

        case 2: // Skrik: lowpass to bandpass
        {
            const float lp = -10.0f * std::log10 (std::pow (x, 4.0f) + 1.0f);
            const float bp = -6.0f * std::abs (std::log2 (x));
            // Blends linearly in dB. Morph 0 is the 24 dB lowpass, morph 1 is a band falling 6 dB
            // per octave on each side of the cutoff, and resonance is weighted 1.2.
            return lp + (bp - lp) * m + 1.2f * peak;
        }

        case 3: // Svep: lowpass, notch, highpass
        {
            const float lp = -10.0f * std::log10 (std::pow (x, 4.0f) + 1.0f);
            const float hp = -10.0f * std::log10 (std::pow (x, -4.0f) + 1.0f);
            // The notch is -30 dB at x = 1 and shallows away from it; jmin keeps it at or below 0
            // dB.
            const float notch = juce::jmin (-30.0f / (60.0f * (x - 1.0f) * (x - 1.0f) + 1.0f), 0.0f);
            const float mx = juce::jmax (hp, lp);
            // Works in two half-ranges. Morph 0..0.5 fades from lowpass to the louder of hp and lp
            // plus the notch, and 0.5..1 fades from that to highpass. At exactly 0.5 the curve is
            // mx + notch.
            const float v = m < 0.5f ? lp + 2.0f * m * (mx + notch - lp)
                                     : (mx + notch) + 2.0f * (m - 0.5f) * (hp - mx - notch);
            return v + 0.8f * peak;
        }

        case 4: // Kam
        {
            // Morph only flips the comb's sign, at 0.5. Resonance scales its swing from ±3 dB at
            // res 0 to ±15 dB at res 1, around a -4 dB centre.
            const float s = m < 0.5f ? 1.0f : -1.0f;
            return (3.0f + 12.0f * res) * std::cos (6.2832f * x) * s - 4.0f;
        }

        case 5: // Vokal
        {
            int i = 0;
            float e = 0.0f;
            // Morph 0..1 spans four steps across the formant rows. i is the lower row and e the
            // fraction toward the next, so m = 0.6 gives p = 2.4, i = 2 and e = 0.4. A morph
            // outside 0..1 pins to the first or last pair.
            if (m < 0.0f)
            {
                i = 0;
                e = 0.0f;
            }
            else if (m > 1.0f)
            {
                i = 3;
                e = 1.0f;
            }
            else
            {
                const float p = 4.0f * m;
                i = juce::jmin ((int) p, 3);
                e = p - (float) i;
            }

            float v = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                // F interpolates formant j between rows i and i+1. Scaling by fc/1000 moves every
                // formant with the cutoff, so a cutoff of 1000 uses the table values as given.
                const float F = kFormants[i][j] + (kFormants[i + 1][j] - kFormants[i][j]) * e;
                const float l = std::log2 (f / (F * fc / 1000.0f));
                // Each formant is a Gaussian bump measured in octaves, and it narrows as res
                // rises. The second and third formants are 0.75 and 0.5 as tall as the first, and
                // jmax keeps whichever bump is loudest at f.
                const float g = (1.0f - 0.25f * (float) j) * std::exp (-l * l * (30.0f * res + 8.0f));
                v = juce::jmax (v, g);
            }
            // The 0.03 floor bounds the dips: 20·log10(0.03) is about -30.5 dB, so with the +6
            // offset the floor sits near -24.5 dB and a full-height formant reads about +6.3 dB.
            return 20.0f * std::log10 (v + 0.03f) + 6.0f;
        }

        default: // Ring: independent of the cutoff
        {
            // The corner depends only on res: 18 kHz at res 0 and 18000/32 = 562.5 Hz at res 1.
            // Morph lowers the whole curve by up to 4 dB.
            const float y = f / (18000.0f * std::pow (2.0f, -5.0f * res));
            return -4.0f * m - 10.0f * std::log10 (1.0f + y * y);
        }
    }
}

// Compares field by field so follow can tell whether the curve must repaint. Floats compare
// exactly, so any movement of a published cutoff counts as a change.
bool CurveView::Inputs::operator== (const Inputs& o) const
{
    return route == o.route && on[0] == o.on[0] && on[1] == o.on[1] && type[0] == o.type[0]
        && type[1] == o.type[1] && cut[0] == o.cut[0] && cut[1] == o.cut[1] && res[0] == o.res[0]
        && res[1] == o.res[1] && morph[0] == o.morph[0] && morph[1] == o.morph[1]
        && splitHz == o.splitHz && basLas == o.basLas;
}

CurveView::Inputs CurveView::readInputs() const
{
    Inputs in;
    in.route = juce::roundToInt (proc.getParam ("route"));
    // Loads the cutoffs the processor publishes, so a modulated cutoff moves the curve and not
    // only a turned knob does.
    const float live[2] = { proc.pubCut1.load(), proc.pubCut2.load() };

    for (int n = 0; n < 2; ++n)
    {
        in.on[n] = proc.getParam (kv::fId (n, "On")) > 0.5f;
        in.type[n] = juce::roundToInt (proc.getParam (kv::fId (n, "Type")));
        // Until the audio thread has published a cutoff (no block run yet)
        // the knob's own cutoff stands in for the live one.
        in.cut[n] = (std::isfinite (live[n]) && live[n] > 0.0f) ? live[n] : proc.getParam (kv::fId (n, "Cut"));
        in.res[n] = proc.getParam (kv::fId (n, "Res"));
        in.morph[n] = proc.getParam (kv::fId (n, "Morph"));
    }

    in.splitHz = proc.getParam ("splitHz");
    in.basLas = proc.getParam ("basLas");
    return in;
}

// Returns one filter's dB at f. A switched-off filter gives flat 0 dB, and so does a cutoff that
// is not positive (NaN included, because the test is negated) or a non-finite result.
float CurveView::filterDb (const Inputs& in, int n, float f)
{
    if (! in.on[n] || ! (in.cut[n] > 0.0f))
        return 0.0f;
    const float v = magDb (in.type[n], f, in.cut[n], in.res[n], in.morph[n]);
    return std::isfinite (v) ? v : 0.0f;
}

// Mixes the two filters by route: route 1 sums linear amplitudes scaled by 0.7, route 3 splits at
// splitHz, and every other route adds the dB values. While bas-lock is 20 Hz or more, everything
// below it is flat 0 dB.
float CurveView::combinedDb (const Inputs& in, float f, float d1, float d2)
{
    if (in.basLas >= 20.0f && f < in.basLas)
        return 0.0f;

    switch (in.route)
    {
        case 1:
            // With both filters at 0 dB, (1 + 1)·0.7 = 1.4, about +2.9 dB. The 0.0001 keeps log10
            // finite when both filters are deep cuts.
            return 20.0f * std::log10 ((std::pow (10.0f, d1 / 20.0f) + std::pow (10.0f, d2 / 20.0f)) * 0.7f + 0.0001f);
        case 3:
            return f < in.splitHz ? d1 : d2;
        default:
            return d1 + d2;
    }
}

// Maps frequency to x on a log axis starting at 20 Hz. At 20 kHz the ratio is 1000 and log(1000)
// is about 6.9078, so x is about w.
float CurveView::xOf (float freqHz, float w)
{
    return w * std::log (freqHz / 20.0f) / 6.9077554f;
}

float CurveView::yOf (float dB, float h)
{
    // 0 dB sits 30% of the way down and 70 dB spans the full height. With h = 140, 0 dB maps to 42
    // and -20 dB to 82; the clamp to 2..h-2 keeps strokes inside the frame.
    const float y = 0.3f * h - dB * h / 70.0f;
    return juce::jmax (2.0f, juce::jmin (h - 2.0f, y));
}

void CurveView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (panel);
    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    g.setColour (dragOver ? cold : line);
    g.drawRoundedRectangle (frame, 4.0f, dragOver ? 1.5f : 1.0f);

    static const char* const gridLabels[3] = { "100", "1k", "10k" };
    const float gridHz[3] = { 100.0f, 1000.0f, 10000.0f };
    for (int k = 0; k < 3; ++k)
    {
        // The grid lines use the same xOf as the curve, so 100 Hz, 1 kHz and 10 kHz line up with
        // the plotted points.
        const int gx = (int) xOf (gridHz[k], w);
        if (h - 4.0f > 0.0f)
        {
            g.setColour (line);
            g.fillRect ((float) gx, 2.0f, 1.0f, h - 4.0f);
        }
        g.setColour (StavFonts::captionColour (g));
        g.setFont (StavFonts::caption (g));
        g.drawText (sprak::tr (gridLabels[k]), gx + 3, (int) h - 14, 30, 12, juce::Justification::centredLeft, false);
    }

    const auto in = readInputs();
    // Records what this paint showed, so follow repaints only when an input differs; painted makes
    // sure the first paint happens.
    shown = in;
    painted = true;

    float d1[kCurvePoints], d2[kCurvePoints], dc[kCurvePoints];
    for (int j = 0; j < kCurvePoints; ++j)
    {
        // Spaces the points geometrically: j = 80 gives 20·1000^0.5, about 632 Hz.
        const float f = 20.0f * std::pow (1000.0f, (float) j / 160.0f);
        d1[j] = filterDb (in, 0, f);
        d2[j] = filterDb (in, 1, f);
        dc[j] = combinedDb (in, f, d1[j], d2[j]);
        if (! std::isfinite (dc[j]))
            dc[j] = 0.0f;
    }

    auto drawCurve = [&] (const float* dB, juce::Colour colour, float thickness, bool filled)
    {
        juce::Path p;
        for (int j = 0; j < kCurvePoints; ++j)
        {
            const float x = (float) j * w / 160.0f;
            const float y = yOf (dB[j], h);
            if (j == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }

        if (filled)
        {
            // Fills a copy closed down to the bottom edge, so the stroked path stays an open line.
            auto area = p;
            area.lineTo (w, h);
            area.lineTo (0.0f, h);
            area.closeSubPath();
            g.setColour (colour.withAlpha (0.12f));
            g.fillPath (area);
        }

        g.setColour (colour);
        g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    // Route 2 draws each filter in full with its own fill and no combined curve. Other routes dim
    // both filters to thin lines and put the combined curve on top.
    if (in.route == 2)
    {
        drawCurve (d1, sodium, 2.0f, true);
        drawCurve (d2, cold, 2.0f, true);
    }
    else
    {
        drawCurve (d1, sodium.withAlpha (0.35f), 1.0f, false);
        drawCurve (d2, cold.withAlpha (0.35f), 1.0f, false);
        drawCurve (dc, kCurveColour, 2.0f, true);
    }

    if (in.basLas >= 20.0f)
    {
        const float xb = xOf (in.basLas, w);
        g.setColour (concrete.withAlpha (0.1f));
        // Shades everything left of the bas-lock frequency, the band combinedDb leaves flat.
        g.fillRect (1.0f, 1.0f, juce::jmax (xb - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
        g.setColour (concrete);
        g.setFont (StavFonts::value());
        g.drawText (sprak::trU ("BAS-L\xc3\x85S"), 4, 4, 60, 12, juce::Justification::centredLeft, false);
    }

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::trU ("Sl\xc3\xa4pp en k\xc3\xa4lla h\xc3\xa4r f\xc3\xb6r b\xc3\xa5" "da cutoff"),
                juce::Rectangle<float> (6.0f, 4.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f)),
                juce::Justification::topRight, false);
}

// Repaints only if nothing has been painted yet or if any input has changed since the last paint.
void CurveView::follow()
{
    if (! painted || ! (readInputs() == shown))
        repaint();
}

bool CurveView::isInterestedInDragSource (const SourceDetails& details)
{
    return modui::isSourceDrag (details.description);
}

void CurveView::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void CurveView::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void CurveView::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    if (modui::isSourceDrag (details.description))
        proc.addModulation (modui::sourceIndexOf (details.description), 2);
    repaint();
}

//==============================================================================
FilterPanel::FilterPanel (KvorProcessor& p, int i, std::function<void()> onDiceClick)
    : Panel (p, "FILTER " + juce::String (i + 1), std::move (onDiceClick)),
      index (i),
      typeRow (p, kv::fId (i, "Type"), kv::filterNames(), 2),
      cutKnob (p, i),
      resKnob (p, i + 3),
      morphKnob (p, i + 5)
{
    onButton.setButtonText (u8 ("P\xc3\xa5"));
    addAndMakeVisible (onButton);
    if (auto* param = p.apvts.getParameter (kv::fId (i, "On")))
        onAttachment = std::make_unique<juce::ButtonParameterAttachment> (*param, onButton);

    // The cutoff, resonance and morph knobs carry targets i, i+3 and i+5 from the initialiser.
    // Their modulation rings and drops use these targets.
    addAndMakeVisible (typeRow);
    addAndMakeVisible (cutKnob);
    addAndMakeVisible (resKnob);
    addAndMakeVisible (morphKnob);

    cutKnob.attach (p.apvts, kv::fId (i, "Cut"), "Cutoff");
    resKnob.attach (p.apvts, kv::fId (i, "Res"), "Resonans");
    morphKnob.attach (p.apvts, kv::fId (i, "Morph"), "Morf");

    // Filter 1 takes sodium and filter 2 cold, the same colours the curve uses for each filter.
    const auto fill = i == 0 ? sodium : cold;
    for (auto* k : { &cutKnob, &resKnob, &morphKnob })
        k->slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
}

FilterPanel::~FilterPanel()
{
    // Releases the attachment first, while onButton still exists. The destructor body runs before
    // any member is destroyed.
    onAttachment.reset();
}

void FilterPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);
    onButton.setBounds (96, 7, 50, 22);

    const int w = juce::jmax (W - 24, 0);
    int y = 36;
    int rest = juce::jmax (H - y, 0);
    // Hands out the nominal height but never more than is left, so on a short panel the later rows
    // shrink to zero.
    auto take = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (rest, nominal));
        rest -= t;
        return t;
    };

    // For example, H = 150 leaves 114. The type row takes 48, the gap takes 6, the knobs get 60
    // instead of 110, and the hint gets 0.
    const int rowH = take (48);
    typeRow.setBounds (12, y, w, rowH);
    y += rowH;
    y += take (6);

    const int k = take (110);
    const int cutW = w / 3;
    const int resW = juce::jmin (w / 3, w - cutW);
    // Morph takes the rounding remainder: w = 301 gives widths of 100, 100 and 101.
    const int morphW = w - cutW - resW;
    cutKnob.setBounds (12, y, cutW, k);
    resKnob.setBounds (12 + cutW, y, resW, k);
    morphKnob.setBounds (12 + cutW + resW, y, morphW, k);
    y += k;

    hintArea = { 12, y, w, take (20) };
}

void FilterPanel::paintOverChildren (juce::Graphics& g)
{
    const int type = juce::roundToInt (proc.getParam (kv::fId (index, "Type")));
    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::tr ("Morf: ") + sprak::trU (kv::morphHint (type)), hintArea, juce::Justification::centred, true);
}

void FilterPanel::refresh()
{
    typeRow.sync();

    // A switched-off filter dims its knobs to 0.45 but leaves them usable.
    const float alpha = proc.getParam (kv::fId (index, "On")) > 0.5f ? 1.0f : 0.45f;
    cutKnob.setAlpha (alpha);
    resKnob.setAlpha (alpha);
    morphKnob.setAlpha (alpha);

    const int type = juce::roundToInt (proc.getParam (kv::fId (index, "Type")));
    // The hint is drawn in paintOverChildren, so the panel repaints only when the type actually
    // changes.
    if (type != lastType)
    {
        lastType = type;
        repaint();
    }
}

//==============================================================================
TwinPanel::TwinPanel (KvorProcessor& p)
    : Panel (p, "TVILLING", {}),
      curve (p),
      routeRow (p, "route", kv::routeNames(), 2),
      fbKnob (p, 7),
      basLasKnob (p, -1),
      splitKnob (p, -1)
{
    addAndMakeVisible (curve);
    addAndMakeVisible (routeRow);
    addAndMakeVisible (fbKnob);
    addAndMakeVisible (basLasKnob);
    addAndMakeVisible (splitKnob);

    fbKnob.attach (p.apvts, "fb", u8 ("\xc3\x85terkoppl."));
    basLasKnob.attach (p.apvts, "basLas", u8 ("Bas-l\xc3\xa5s"));
    splitKnob.attach (p.apvts, "splitHz", "Delning");

    fbKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, EditorColours::red);
    basLasKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, concrete);
    splitKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, concrete);

    fbKnob.slider.setTooltip (sprak::tr (u8 ("Matar tillbaka filtren i sig sj\xc3\xa4lva, som en Sherman")));
    basLasKnob.slider.setTooltip (sprak::tr (u8 ("Allt under den h\xc3\xa4r frekvensen g\xc3\xa5r f\xc3\xb6rbi KVOR, s\xc3\xa5 kick och sub st\xc3\xa5r kvar")));
}

void TwinPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 42, 0);
    // The knob row takes up to 76 px at the bottom. The curve fills the space above it, less a gap
    // of up to 6 px.
    const int k = juce::jmin (a, 76);
    const int rowY = 34 + a - k;

    curve.setBounds (12, 34, w, a - k - juce::jmin (a - k, 6));

    const int routeW = juce::jmin (w, 200);
    // The route row is always 200 by 52. When w is under 200 its x shifts left by half the
    // shortfall, so w = 160 puts it at -8.
    routeRow.setBounds (12 + (routeW - 200) / 2, rowY + (k - 52) / 2, 200, 52);

    int rest = w - routeW;
    const int gap = juce::jmin (rest, 12);
    rest -= gap;
    const int x = 12 + routeW + gap;
    // The three knobs share what is left of the row after the route column and a gap of up to 12
    // px; split takes the rounding remainder.
    const int fbW = rest / 3;
    const int basW = juce::jmin (rest / 3, rest - fbW);
    const int splitW = rest - fbW - basW;
    fbKnob.setBounds (x, rowY, fbW, k);
    basLasKnob.setBounds (x + fbW, rowY, basW, k);
    splitKnob.setBounds (x + fbW + basW, rowY, splitW, k);
}

void TwinPanel::refresh()
{
    routeRow.sync();
    curve.follow();
    // The split knob only matters for route 3, where combinedDb switches filters at splitHz, so it
    // is dimmed otherwise.
    splitKnob.setAlpha (juce::roundToInt (proc.getParam ("route")) == 3 ? 1.0f : 0.4f);
}
