// The panels' displays and their layouts: the response model, the rhythm
// lanes, the step editor, the glide pad and the section panels.

#include "EditorTestUtils.h"
#include "editor/StavLnF.h"
#include "editor/panels/Panels.h"

#include <cmath>
#include <set>

namespace
{
// Builds a left-button event at pos with the same component as target and originator. The
// mouse-down position and time equal this event's, nothing counts as dragged, and clicks sets the
// click count.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, clicks, false);
}

// The image is at least 1 x 1, so a zero-sized component can still be painted.
// paintEntireComponent includes the children.
juce::Image paintOf (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, true);
    return img;
}

// Compares only the red, green and blue channels; alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether any pixel of the area is close to the colour. */
bool areaHolds (const juce::Image& img, juce::Rectangle<int> area, juce::Colour colour)
{
    // Stops at the first pixel within 10 per channel of the colour.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (img.getPixelAt (x, y), colour, 10))
                return true;
    return false;
}

// Both filters get type 0 with cutoffs of 1 kHz and 4 kHz, and the split is at 600 Hz. The other
// fields keep the defaults of CurveView::Inputs.
CurveView::Inputs inputs (int route, bool on1, bool on2)
{
    CurveView::Inputs in;
    in.route = route;
    in.on[0] = on1;
    in.on[1] = on2;
    in.type[0] = 0;
    in.type[1] = 0;
    in.cut[0] = 1000.0f;
    in.cut[1] = 4000.0f;
    in.splitHz = 600.0f;
    return in;
}
} // namespace

//==============================================================================
TEST (PanelCurve, ResponseModelAtStatedPoints)
{
    // ≈ -3.01 dB, the level where the power is halved, reached at each lowpass cutoff below.
    const float halfPower = -10.0f * std::log10 (2.0f);
    struct Case { int type; float f, fc, res, morph, dB; };
    // Worked numbers: at morph 0, Stege gives -10·log10(1 + (f/fc)^8), so one octave above the
    // cutoff is -10·log10(257) ≈ -24.1 dB; at morph 1 the power is 4, giving 17. Diod's first term
    // uses the power 6: (100/1000)^6 = 1e-6. Kam at 500 Hz with resonance 1 gives 15·cos(π) - 4 =
    // -19 dB.
    const Case cases[] = {
        // Stege: 24 dB per octave at morph 0, 12 at morph 1, the peak on top at the cutoff.
        { 0, 1000.0f, 1000.0f, 0.0f, 0.0f, halfPower },
        { 0, 2000.0f, 1000.0f, 0.0f, 0.0f, -10.0f * std::log10 (257.0f) },
        { 0, 2000.0f, 1000.0f, 0.0f, 1.0f, -10.0f * std::log10 (17.0f) },
        { 0, 1000.0f, 1000.0f, 1.0f, 0.0f, halfPower + 24.0f },
        // Diod: the low cut below t = 0.3 m + 0.2.
        { 1, 100.0f, 1000.0f, 0.0f, 0.0f, -10.0f * std::log10 (1.0f + 1e-6f) - 3.0f },
        { 1, 300.0f, 1000.0f, 0.0f, 1.0f, -10.0f * std::log10 (1.0f + 0.000729f) - 6.0f },
        { 1, 1000.0f, 1000.0f, 0.5f, 0.0f, halfPower + 0.8f * 6.0f },
        // Skrik: lowpass at morph 0, bandpass at morph 1.
        { 2, 1000.0f, 1000.0f, 0.0f, 0.0f, halfPower },
        { 2, 2000.0f, 1000.0f, 0.0f, 1.0f, -6.0f },
        { 2, 250.0f, 1000.0f, 0.0f, 1.0f, -12.0f },
        // Svep: lowpass, notch at the cutoff, highpass.
        { 3, 1000.0f, 1000.0f, 0.0f, 0.0f, halfPower },
        { 3, 1000.0f, 1000.0f, 0.0f, 0.5f, halfPower - 30.0f },
        { 3, 500.0f, 1000.0f, 0.0f, 1.0f, -10.0f * std::log10 (17.0f) },
        // Kam: sign flips at morph 0.5; the resonance deepens the teeth.
        { 4, 1000.0f, 1000.0f, 0.0f, 0.0f, 3.0f * std::cos (6.2832f) - 4.0f },
        { 4, 1000.0f, 1000.0f, 0.0f, 1.0f, -3.0f * std::cos (6.2832f) - 4.0f },
        { 4, 500.0f, 1000.0f, 1.0f, 0.0f, 15.0f * std::cos (3.1416f) - 4.0f },
        // Vokal at morph 1 uses the U formants (325 Hz at a 1 kHz cutoff).
        { 5, 325.0f, 1000.0f, 0.0f, 1.0f, 20.0f * std::log10 (1.03f) + 6.0f },
        { 5, 650.0f, 2000.0f, 0.0f, 1.0f, 20.0f * std::log10 (1.03f) + 6.0f },
        { 5, 800.0f, 1000.0f, 0.0f, 0.0f, 20.0f * std::log10 (1.03f) + 6.0f },
        // Ring: a corner at 18 kHz, moved down by the resonance; -4 dB per unit of morph.
        { 6, 18000.0f, 100.0f, 0.0f, 0.0f, halfPower },
        { 6, 9000.0f, 100.0f, 0.2f, 0.0f, halfPower },
        { 6, 18000.0f, 100.0f, 0.0f, 1.0f, halfPower - 4.0f },
    };
    // Every stated point must match within 0.02 dB.
    for (const auto& c : cases)
        EXPECT_NEAR (CurveView::magDb (c.type, c.f, c.fc, c.res, c.morph), c.dB, 0.02f)
            << "type " << c.type << " f " << c.f << " morph " << c.morph;
}

// In the vowel model, morph is clamped to 0..1. Ring ignores the cutoff, and types below 0 or
// above 5 give the same result as type 6.
TEST (PanelCurve, EdgesOfTheModel)
{
    // Morph past 1 stays at U, below 0 at A.
    EXPECT_FLOAT_EQ (CurveView::magDb (5, 325.0f, 1000.0f, 0.3f, 1.0f), CurveView::magDb (5, 325.0f, 1000.0f, 0.3f, 1.5f));
    EXPECT_FLOAT_EQ (CurveView::magDb (5, 800.0f, 1000.0f, 0.3f, 0.0f), CurveView::magDb (5, 800.0f, 1000.0f, 0.3f, -0.5f));
    // Ring ignores the cutoff; every type outside 0..5 is Ring.
    for (float f : { 50.0f, 1000.0f, 15000.0f })
    {
        const float ring = CurveView::magDb (6, f, 1000.0f, 0.4f, 0.5f);
        EXPECT_FLOAT_EQ (CurveView::magDb (6, f, 20.0f, 0.4f, 0.5f), ring);
        EXPECT_FLOAT_EQ (CurveView::magDb (9, f, 1000.0f, 0.4f, 0.5f), ring);
        EXPECT_FLOAT_EQ (CurveView::magDb (-1, f, 1000.0f, 0.4f, 0.5f), ring);
    }
}

// A filter that is off contributes 0 dB.
TEST (PanelCurve, CombinedCurvesPerRoute)
{
    // Both filters off: Serie and Delad are flat at 0 dB, Parallell at about 2.9 dB.
    for (int route : { 0, 3 })
    {
        const auto in = inputs (route, false, false);
        for (float f : { 20.0f, 700.0f, 19000.0f })
        {
            const float d1 = CurveView::filterDb (in, 0, f), d2 = CurveView::filterDb (in, 1, f);
            EXPECT_FLOAT_EQ (d1, 0.0f);
            EXPECT_FLOAT_EQ (CurveView::combinedDb (in, f, d1, d2), 0.0f);
        }
    }
    // Parallell with both filters off comes to 20·log10(1.4001) ≈ 2.92 dB, not 0.
    EXPECT_NEAR (CurveView::combinedDb (inputs (1, false, false), 1000.0f, 0.0f, 0.0f), 20.0f * std::log10 (1.4001f), 1e-4f);
    EXPECT_NEAR (20.0f * std::log10 (1.4001f), 2.9226f, 1e-3f);

    // Serie: the dB sum of the two Stege curves.
    const auto serie = inputs (0, true, true);
    for (float f : { 200.0f, 1500.0f, 8000.0f })
    {
        const float d1 = CurveView::filterDb (serie, 0, f), d2 = CurveView::filterDb (serie, 1, f);
        EXPECT_FLOAT_EQ (d1, CurveView::magDb (0, f, 1000.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ (d2, CurveView::magDb (0, f, 4000.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ (CurveView::combinedDb (serie, f, d1, d2), d1 + d2);
    }

    // Delad: filter 1 below the split, filter 2 at and above it.
    const auto delad = inputs (3, true, true);
    // The split frequency itself already belongs to filter 2.
    EXPECT_FLOAT_EQ (CurveView::combinedDb (delad, 599.0f, -1.0f, -2.0f), -1.0f);
    EXPECT_FLOAT_EQ (CurveView::combinedDb (delad, 600.0f, -1.0f, -2.0f), -2.0f);

    // Bass lock: flat below it from 20 Hz on, ignored below 20.
    auto locked = inputs (0, true, true);
    locked.basLas = 100.0f;
    // Below the bass-lock frequency the combined curve is 0 dB; at and above it, it is the normal
    // sum (-10 dB here). A lock below 20 Hz has no effect.
    EXPECT_FLOAT_EQ (CurveView::combinedDb (locked, 99.0f, -5.0f, -5.0f), 0.0f);
    EXPECT_FLOAT_EQ (CurveView::combinedDb (locked, 100.0f, -5.0f, -5.0f), -10.0f);
    locked.basLas = 19.0f;
    EXPECT_FLOAT_EQ (CurveView::combinedDb (locked, 19.5f, -5.0f, -5.0f), -10.0f);
}

TEST (PanelCurve, PlotGeometry)
{
    // The x axis is logarithmic from 20 Hz to 20 kHz. 632.455 Hz is √(20 · 20000), so it falls at
    // the middle of a 100 px plot.
    EXPECT_FLOAT_EQ (CurveView::xOf (20.0f, 556.0f), 0.0f);
    EXPECT_NEAR (CurveView::xOf (20000.0f, 556.0f), 556.0f, 1e-3f);
    EXPECT_NEAR (CurveView::xOf (632.455f, 100.0f), 50.0f, 1e-3f);
    // The cases fit 0 dB at 30 % of the height and 100/70 px per dB, clamped to 2 px from each
    // edge. +21 dB reaches the top limit of 2, and -49 dB reaches the bottom limit of 98.
    EXPECT_FLOAT_EQ (CurveView::yOf (0.0f, 100.0f), 30.0f);
    EXPECT_FLOAT_EQ (CurveView::yOf (21.0f, 100.0f), 2.0f);
    EXPECT_FLOAT_EQ (CurveView::yOf (-49.0f, 100.0f), 98.0f);
    EXPECT_FLOAT_EQ (CurveView::yOf (-200.0f, 100.0f), 98.0f);
    // A view too low for the limits does not trip the clamp.
    EXPECT_FLOAT_EQ (CurveView::yOf (0.0f, 3.0f), 2.0f);
}

// The combined curve is drawn in a fixed light colour, and the test counts its pixels.
TEST (PanelCurve, PaintedPlot)
{
    KvorProcessor proc;
    proc.pubCut1.store (800.0f);
    proc.pubCut2.store (3000.0f);
    proc.setParam ("basLas", 0.0f);
    CurveView curve (proc);
    curve.setBounds (0, 0, 556, 116);
    const juce::Colour combined (0xfff2efe8);

    auto countOf = [] (const juce::Image& img, juce::Colour c)
    {
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += near (img.getPixelAt (x, y), c, 8) ? 1 : 0;
        return n;
    };

    // Both filters off in Serie: the combined curve is flat at 30 % of the height.
    proc.setParam ("route", 0.0f);
    proc.setParam ("f1On", 0.0f);
    proc.setParam ("f2On", 0.0f);
    auto img = paintOf (curve);
    for (int x : { 60, 250, 480 })
    {
        // 30 % of 116 px is 34.8, so the flat line lands on row 34 or 35; row 70 must not carry
        // it.
        EXPECT_TRUE (near (img.getPixelAt (x, 35), combined, 30) || near (img.getPixelAt (x, 34), combined, 30)) << x;
        EXPECT_FALSE (near (img.getPixelAt (x, 70), combined, 30)) << x;
    }

    // Stereo: two filled curves, no combined one.
    proc.setParam ("f1On", 1.0f);
    proc.setParam ("f2On", 1.0f);
    EXPECT_GT (countOf (paintOf (curve), combined), 200);
    // Route 2 draws no combined curve at all.
    proc.setParam ("route", 2.0f);
    EXPECT_EQ (countOf (paintOf (curve), combined), 0);

    // The bass-lock band tints the plot from the left edge to x(basLas).
    proc.setParam ("route", 0.0f);
    const auto plain = paintOf (curve);
    proc.setParam ("basLas", 200.0f);
    const auto band = paintOf (curve);
    const int xb = (int) CurveView::xOf (200.0f, 556.0f);
    // The tint changes only pixels left of x(200 Hz); 10 px right of it the paint is identical.
    EXPECT_NE (plain.getPixelAt (xb - 10, 100), band.getPixelAt (xb - 10, 100));
    EXPECT_EQ (plain.getPixelAt (xb + 10, 100), band.getPixelAt (xb + 10, 100));
}

TEST (PanelCurve, MorphHints)
{
    // A negative type index gets type 0's hint.
    EXPECT_STREQ (kv::morphHint (0), "24 dB till 12 dB");
    EXPECT_STREQ (kv::morphHint (5), "A, E, I, O, U");
    EXPECT_STREQ (kv::morphHint (-4), kv::morphHint (0));
    EXPECT_STREQ (kv::morphHint (17), "hur mycket ring");
}

//==============================================================================
TEST (PanelLanes, EuclideanPatterns)
{
    // Collects the step indices the Euclidean rule marks as hits.
    auto hitsOf = [] (int steps, int hits, int rot)
    {
        juce::Array<int> on;
        for (int j = 0; j < steps; ++j)
            if (LaneView::isHit (j, steps, hits, rot))
                on.add (j);
        return on;
    };
    // Rotation shifts the hits right and wraps modulo the step count (17 acts as 1 on 16 steps). A
    // hit count above the step count fills every step, and zero or negative hits give none.
    EXPECT_EQ (hitsOf (16, 4, 0), juce::Array<int> ({ 0, 4, 8, 12 }));
    EXPECT_EQ (hitsOf (16, 4, 1), juce::Array<int> ({ 1, 5, 9, 13 }));
    EXPECT_EQ (hitsOf (16, 4, 17), juce::Array<int> ({ 1, 5, 9, 13 }));
    EXPECT_EQ (hitsOf (8, 3, 0), juce::Array<int> ({ 0, 3, 6 }));
    EXPECT_EQ (hitsOf (5, 9, 2).size(), 5);
    EXPECT_TRUE (hitsOf (16, 0, 0).isEmpty());
    EXPECT_TRUE (hitsOf (16, -2, 0).isEmpty());
    EXPECT_EQ (hitsOf (1, 1, 0), juce::Array<int> ({ 0 }));
}

TEST (PanelLanes, MagicPerBar)
{
    // Generator 1 at magi 1: bar 0 rotates 4 more with a hit less, bar 1 rotates 1 with a hit more.
    int rot = 0, hits = 4;
    // Rotation and hit count are changed in place. For generator 0 at magi 1, bar 0 adds 4 to the
    // rotation and removes a hit, while bar 1 adds 1 and adds a hit.
    LaneView::applyMagic (0, 0, 1.0f, rot, hits);
    EXPECT_EQ (rot, 4);
    EXPECT_EQ (hits, 3);
    rot = 0;
    hits = 4;
    LaneView::applyMagic (0, 1, 1.0f, rot, hits);
    EXPECT_EQ (rot, 1);
    EXPECT_EQ (hits, 5);

    // No magic at 0 or before the song start.
    for (auto [bar, magi] : { std::pair<int64_t, float> { 0, 0.0f }, { 7, 0.0f }, { -1, 1.0f }, { -20, 1.0f } })
    {
        rot = 2;
        hits = 4;
        LaneView::applyMagic (0, bar, magi, rot, hits);
        EXPECT_EQ (rot, 2);
        EXPECT_EQ (hits, 4);
    }

    // The whole lane shows the pattern of the current bar (16 steps of 1/16 = one bar).
    auto expect = [] (const LaneView::State& s, int barHits, int barRot)
    {
        // State.hits holds one bit per step, bit j for step j.
        for (int j = 0; j < s.steps; ++j)
            EXPECT_EQ ((bool) ((s.hits >> j) & 1u), LaneView::isHit (j, s.steps, barHits, barRot)) << j;
    };
    // At 1/16 with 16 steps a bar is 4 beats, so a position of 0.5 falls in bar 0 and 4.5 in bar
    // 1. A position of -2 lies before the song start and gets no magic.
    expect (LaneView::compute (0, true, 0, 16, 4, 0, 1.0f, 0.5), 3, 4);
    expect (LaneView::compute (0, true, 0, 16, 4, 0, 1.0f, 4.5), 5, 1);
    expect (LaneView::compute (0, true, 0, 16, 4, 0, 0.0f, 4.5), 4, 0);
    expect (LaneView::compute (0, true, 0, 16, 4, 0, 1.0f, -2.0), 4, 0);
}

TEST (PanelLanes, PlayingStep)
{
    // 1/16: four steps per beat.
    EXPECT_EQ (LaneView::compute (0, true, 0, 16, 4, 0, 0.0f, 0.0).cur, 0);
    // 1.30 beats x 4 steps per beat = 5.2, which gives step 5. At 4.0 beats, step 16 wraps to 0 on
    // 16 steps and to 16 mod 12 = 4 on 12 steps.
    EXPECT_EQ (LaneView::compute (0, true, 0, 16, 4, 0, 0.0f, 1.30).cur, 5);
    EXPECT_EQ (LaneView::compute (0, true, 0, 16, 4, 0, 0.0f, 4.0).cur, 0);
    EXPECT_EQ (LaneView::compute (0, true, 0, 12, 4, 0, 0.0f, 4.0).cur, 4);
    // Before the song start the step wraps into the pattern.
    EXPECT_EQ (LaneView::compute (0, true, 0, 16, 4, 0, 0.0f, -0.25).cur, 15);
    // Rate index limited to 0..4 (9 acts as 1/8T, three steps per beat).
    EXPECT_EQ (LaneView::compute (0, true, 9, 16, 4, 0, 0.0f, 1.0).cur, 3);
    // A step count below 1 acts as 1.
    EXPECT_EQ (LaneView::compute (0, true, 0, 0, 4, 0, 0.0f, 3.0).steps, 1);
}

// 16 cells share 100 px, 6.25 px each; each sample is taken 5 px into its cell at mid-height.
TEST (PanelLanes, PaintedCells)
{
    KvorProcessor proc;
    proc.setParam ("eu1On", 1.0f);
    proc.setParam ("eu1Rate", 0.0f);
    proc.setParam ("eu1Steps", 16.0f);
    proc.setParam ("eu1Hits", 4.0f);
    proc.setParam ("eu1Rot", 0.0f);
    proc.setParam ("magi", 0.0f);
    proc.pubPpq.store (0.0);

    LaneView lane (proc, 0);
    lane.setBounds (0, 0, 104, 26); // cells 6.25 px wide
    auto cellColour = [&] (const juce::Image& img, int j) { return img.getPixelAt ((int) (j * 6.25f + 5.0f), 13); };

    auto img = paintOf (lane);
    // At position 0 the playing step is 0, drawn white. Step 4 is a hit in the rhythm colour and
    // step 1 a rest in the line colour.
    EXPECT_TRUE (near (cellColour (img, 0), juce::Colours::white));
    EXPECT_TRUE (near (cellColour (img, 4), juce::Colour (0xffe0c14f)));
    EXPECT_TRUE (near (cellColour (img, 1), StavColours::line));

    // Off: hits in muted grey, the playing step still moves (to a rest here).
    proc.setParam ("eu1On", 0.0f);
    // 0.25 beats moves the playing step to 1, a rest, which gets a brightened line2. Step 0 is no
    // longer playing and, like the other hits, is muted.
    proc.pubPpq.store (0.25);
    img = paintOf (lane);
    EXPECT_TRUE (near (cellColour (img, 4), StavColours::muted));
    EXPECT_TRUE (near (cellColour (img, 1), StavColours::line2.brighter (0.4f)));
    EXPECT_TRUE (near (cellColour (img, 0), StavColours::muted));
}

//==============================================================================
TEST (PanelSteps, ValueAndStepAtTheEdges)
{
    // For a height of 100, a value of 1 sits 3 px from the top and 0 sits 3 px from the bottom.
    // The cases fit (h - 3 - y) / (h - 6), clamped: 47 / 94 = 0.5 at y 50.
    EXPECT_FLOAT_EQ (StepEditor::valueAt (3.0f, 100), 1.0f);
    EXPECT_FLOAT_EQ (StepEditor::valueAt (97.0f, 100), 0.0f);
    EXPECT_FLOAT_EQ (StepEditor::valueAt (50.0f, 100), 0.5f);
    EXPECT_FLOAT_EQ (StepEditor::valueAt (-10.0f, 100), 1.0f);
    EXPECT_FLOAT_EQ (StepEditor::valueAt (140.0f, 100), 0.0f);
    // No track: no value (the editor ignores the pointer).
    EXPECT_LT (StepEditor::valueAt (3.0f, 6), 0.0f);
    EXPECT_LT (StepEditor::valueAt (0.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ (StepEditor::valueAt (3.0f, 7), 1.0f);

    // 260 px: columns of 16 px from x = 2.
    EXPECT_EQ (StepEditor::stepAt (-30.0f, 260), 1);
    EXPECT_EQ (StepEditor::stepAt (17.99f, 260), 1);
    EXPECT_EQ (StepEditor::stepAt (18.0f, 260), 2);
    EXPECT_EQ (StepEditor::stepAt (258.0f, 260), 16);
    EXPECT_EQ (StepEditor::stepAt (900.0f, 260), 16);
    EXPECT_EQ (StepEditor::stepAt (3.0f, 4), 0);
}

TEST (PanelSteps, DrawingWritesTheSteps)
{
    KvorProcessor proc;
    StepEditor editor (proc);
    editor.setBounds (0, 0, 260, 100);

    // The press at the top-left corner writes step 1 at 1. Each drag writes the step under the
    // pointer: the far corner sets step 16 to 0, and x 20 (column 2) at mid-height sets step 2 to
    // 0.5.
    editor.mouseDown (mouseAt (editor, { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (proc.getParam ("steg1"), 1.0f);
    editor.mouseDrag (mouseAt (editor, { 259.0f, 99.0f }));
    EXPECT_FLOAT_EQ (proc.getParam ("steg16"), 0.0f);
    editor.mouseDrag (mouseAt (editor, { 20.0f, 50.0f }));
    EXPECT_NEAR (proc.getParam ("steg2"), 0.5f, 1e-5f);

    // Too low to hold a track: nothing is written.
    proc.setParam ("steg3", 0.25f);
    // At 6 px high, valueAt rejects every point, so step 3 keeps its earlier value.
    editor.setBounds (0, 0, 260, 6);
    editor.mouseDown (mouseAt (editor, { 40.0f, 0.0f }));
    EXPECT_FLOAT_EQ (proc.getParam ("steg3"), 0.25f);
}

TEST (PanelSteps, LengthDimsTheRest)
{
    KvorProcessor proc;
    for (int j = 1; j <= 16; ++j)
        proc.setParam ("steg" + juce::String (j), 1.0f);
    proc.setParam ("stegLen", 8.0f);
    proc.setParam ("stegRate", 0.0f);
    // 2.5 beats x 4 = step 10, and 10 mod 8 = 2, so column 2 is the playing step and is drawn
    // white.
    proc.pubPpq.store (2.5); // step 10 of 1/16, step 2 of a length of 8 (0-based)

    StepEditor editor (proc);
    editor.setBounds (0, 0, 260, 100);
    const auto img = paintOf (editor);
    // Samples 9 px into column j at mid-height; all steps are at 1, so every column is filled
    // there.
    auto colourOf = [&] (int j) { return img.getPixelAt (2 + j * 16 + 9, 50); };
    EXPECT_TRUE (near (colourOf (2), juce::Colours::white));
    EXPECT_TRUE (near (colourOf (0), juce::Colour (0xffb58cf0)));
    // Column 9 lies past the length of 8 and is drawn with a faint muted overlay on the line
    // colour.
    EXPECT_TRUE (near (colourOf (9), StavColours::line.overlaidWith (StavColours::muted.withAlpha (0.3f)), 8));
}

//==============================================================================
TEST (PanelPad, Mapping)
{
    using P = juce::Point<float>;
    // An 8 px inset on each side leaves 200 - 16 = 184 px of travel. y grows upward, so the top
    // inset is 1; points outside the pad clamp to 0 or 1.
    EXPECT_EQ (XYPad::normalisedAt ({ 192.0f, 8.0f }, 200, 100), P (1.0f, 1.0f));
    EXPECT_EQ (XYPad::normalisedAt ({ 8.0f, 92.0f }, 200, 100), P (0.0f, 0.0f));
    EXPECT_EQ (XYPad::normalisedAt ({ -50.0f, 500.0f }, 200, 100), P (0.0f, 0.0f));
    EXPECT_EQ (XYPad::normalisedAt ({ 900.0f, -5.0f }, 200, 100), P (1.0f, 1.0f));
    EXPECT_EQ (XYPad::normalisedAt ({ 100.0f, 50.0f }, 200, 100), P (0.5f, 0.5f));
    // No travel on an axis of 16 px or less: that axis is left alone.
    EXPECT_LT (XYPad::normalisedAt ({ 8.0f, 50.0f }, 16, 100).x, 0.0f);
    EXPECT_FLOAT_EQ (XYPad::normalisedAt ({ 8.0f, 50.0f }, 16, 100).y, 0.5f);
    EXPECT_LT (XYPad::normalisedAt ({ 8.0f, 50.0f }, 200, 10).y, 0.0f);

    // puckAt reads djup from 0 to 2 on the y axis, so djup 1 puts the puck at mid-height, y 50.
    EXPECT_EQ (XYPad::puckAt (0.0f, 1.0f, 200, 100), P (8.0f, 50.0f));
    EXPECT_EQ (XYPad::puckAt (1.0f, 2.0f, 200, 100), P (192.0f, 8.0f));
    EXPECT_EQ (XYPad::puckAt (0.0f, 0.0f, 200, 100), P (8.0f, 92.0f));
}

TEST (PanelPad, CornersAndDoubleClick)
{
    KvorProcessor proc;
    XYPad pad (proc);
    pad.setBounds (0, 0, 396, 132);

    // A single click is held back until the timer fires; only then are glid and djup written (the
    // top-right corner gives 1 and 2).
    pad.mouseDown (mouseAt (pad, { 395.0f, 0.0f }));
    pad.mouseUp (mouseAt (pad, { 395.0f, 0.0f }));
    // A click is written once it can no longer become a double-click.
    EXPECT_TRUE (pad.clickPending());
    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 0.0f);
    pad.timerCallback();
    EXPECT_FALSE (pad.clickPending());
    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 1.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 2.0f);

    pad.mouseDown (mouseAt (pad, { 0.0f, 131.0f }));
    // A drag writes at once, without the timer; a point below the pad clamps djup to 0.
    pad.mouseDrag (mouseAt (pad, { 2.0f, 140.0f }));
    pad.mouseUp (mouseAt (pad, { 2.0f, 140.0f }));
    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 0.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 0.0f);

    pad.mouseDown (mouseAt (pad, { 300.0f, 40.0f }));
    // A double-click resets the pad to glid 0 and djup 1 instead of writing the clicked point.
    pad.mouseDoubleClick (mouseAt (pad, { 300.0f, 40.0f }, 2));
    pad.mouseUp (mouseAt (pad, { 300.0f, 40.0f }, 2));
    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 0.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 1.0f);

    // A pad with no width keeps glid where it is.
    proc.setParam ("glid", 0.3f);
    // At 12 px wide, the x axis has no travel: glid stays at 0.3 while djup follows y 8, the top.
    pad.setBounds (0, 0, 12, 132);
    pad.mouseDown (mouseAt (pad, { 11.0f, 8.0f }));
    pad.mouseUp (mouseAt (pad, { 11.0f, 8.0f }));
    pad.timerCallback();
    EXPECT_NEAR (proc.getParam ("glid"), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 2.0f);
}

TEST (PanelPad, DoubleClickNeverWritesTheClickedPoint)
{
    KvorProcessor proc;
    XYPad pad (proc);
    pad.setBounds (0, 0, 396, 132);
    proc.setParam ("glid", 0.4f);
    proc.setParam ("djup", 0.6f);

    // Records every value change of "glid" that reaches a parameter listener.
    struct Seen : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } seen;
    auto* glid = proc.apvts.getParameter ("glid");
    glid->addListener (&seen);

    const juce::Point<float> at (300.0f, 40.0f);
    pad.mouseDown (mouseAt (pad, at));
    pad.mouseUp (mouseAt (pad, at));
    // The second press must cancel the single click still waiting from the first mouseUp.
    pad.mouseDown (mouseAt (pad, at, 2));
    pad.mouseDoubleClick (mouseAt (pad, at, 2));
    pad.mouseUp (mouseAt (pad, at, 2));
    EXPECT_FALSE (pad.clickPending());
    pad.timerCallback(); // a late tick writes nothing either
    glid->removeListener (&seen);

    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 0.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 1.0f);
    // Exactly one change, the reset to 0, shows the clicked point was never written.
    ASSERT_EQ (seen.values.size(), 1u) << "the host saw the clicked point first";
    EXPECT_FLOAT_EQ (seen.values[0], 0.0f);
}

TEST (PanelPad, ShiftDragMovesATenthAsFar)
{
    KvorProcessor proc;
    XYPad pad (proc);
    pad.setBounds (0, 0, 396, 132);
    // Travel is the width minus the two 8 px insets: 380 px.
    const float travel = 396.0f - 16.0f;
    const juce::Point<float> from (100.0f, 100.0f);
    for (bool shift : { false, true })
    {
        SCOPED_TRACE (shift ? "Shift" : "plain");
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                              | (shift ? juce::ModifierKeys::shiftModifier : 0));
        // Events are marked as dragged, with the mouse-down position at from.
        auto at = [&] (juce::Point<float> p)
        {
            return juce::MouseEvent (source, p, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &pad, &pad, now, from, now, 1, true);
        };
        pad.mouseDown (at (from));
        pad.mouseDrag (at (from + juce::Point<float> (1.0f, 0.0f)));
        // Measured after the first 1 px step, so whatever the press and first drag write is left
        // out. The next 76 px of movement should move glid by 76 / 380, or a tenth of that with
        // Shift.
        const float start = proc.getParam ("glid");
        for (int i = 2; i <= 77; ++i)
            pad.mouseDrag (at (from + juce::Point<float> ((float) i, 0.0f)));
        pad.mouseUp (at (from + juce::Point<float> (77.0f, 0.0f)));
        EXPECT_NEAR (proc.getParam ("glid") - start, (shift ? 7.6f : 76.0f) / travel, 1e-3f);
    }
}

//==============================================================================
TEST (PanelLayout, FilterPanelAtDesignSize)
{
    KvorProcessor proc;
    FilterPanel panel (proc, 1, [] {});
    panel.setBounds (0, 0, 330, 240);
    // Index 1 is the second filter: its title is "FILTER 2" and its knob targets are 1, 4 and 6.
    EXPECT_EQ (panel.title, "FILTER 2");
    EXPECT_TRUE (panel.dice.isVisible());
    EXPECT_EQ (panel.dice.getBounds(), juce::Rectangle<int> (296, 7, 22, 22));
    EXPECT_EQ (panel.onButton.getBounds(), juce::Rectangle<int> (96, 7, 50, 22));
    EXPECT_EQ (panel.typeRow.getBounds(), juce::Rectangle<int> (12, 36, 306, 48));
    // The three knobs split the 306 px content width into 102 px each.
    EXPECT_EQ (panel.cutKnob.getBounds(), juce::Rectangle<int> (12, 90, 102, 110));
    EXPECT_EQ (panel.resKnob.getBounds(), juce::Rectangle<int> (114, 90, 102, 110));
    EXPECT_EQ (panel.morphKnob.getBounds(), juce::Rectangle<int> (216, 90, 102, 110));
    EXPECT_EQ (panel.hintArea, juce::Rectangle<int> (12, 200, 306, 20));
    EXPECT_EQ (panel.cutKnob.target, 1);
    EXPECT_EQ (panel.resKnob.target, 4);
    EXPECT_EQ (panel.morphKnob.target, 6);
    EXPECT_EQ (panel.cutKnob.slider.findColour (juce::Slider::rotarySliderFillColourId), StavColours::cold);
    EXPECT_EQ (panel.cutKnob.slider.getBounds(), juce::Rectangle<int> (4, 4, 94, 76));

    // A short panel: pieces take what is left, never negative.
    panel.setBounds (0, 0, 20, 60);
    EXPECT_EQ (panel.typeRow.getHeight(), 24);
    EXPECT_EQ (panel.cutKnob.getHeight(), 0);
    EXPECT_EQ (panel.hintArea.getHeight(), 0);
}

TEST (PanelLayout, FilterPanelFollowsItsParameters)
{
    KvorProcessor proc;
    FilterPanel panel (proc, 0, [] {});
    panel.setBounds (0, 0, 330, 240);

    proc.setParam ("f1On", 0.0f);
    proc.setParam ("f1Type", 5.0f);
    panel.refresh();
    EXPECT_EQ (panel.lastType, 5);
    // A filter that is off dims its knobs to 0.45, stored in 8 bits as round(114.75) / 255.
    EXPECT_FLOAT_EQ (panel.cutKnob.getAlpha(), juce::roundToInt (0.45f * 255.0f) / 255.0f);
    EXPECT_TRUE (panel.typeRow.buttons[5]->getToggleState());
    // The type buttons follow the type parameter, with only the selected one toggled on.
    EXPECT_FALSE (panel.typeRow.buttons[0]->getToggleState());

    proc.setParam ("f1On", 1.0f);
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.morphKnob.getAlpha(), 1.0f);
}

TEST (PanelLayout, TwinPanelAtDesignSize)
{
    KvorProcessor proc;
    TwinPanel panel (proc);
    panel.setBounds (0, 0, 580, 240);
    EXPECT_FALSE (panel.dice.isVisible());
    EXPECT_EQ (panel.curve.getBounds(), juce::Rectangle<int> (12, 34, 556, 116));
    EXPECT_EQ (panel.routeRow.getBounds(), juce::Rectangle<int> (12, 168, 200, 52));
    EXPECT_EQ (panel.fbKnob.getBounds(), juce::Rectangle<int> (224, 156, 114, 76));
    EXPECT_EQ (panel.basLasKnob.getBounds(), juce::Rectangle<int> (338, 156, 114, 76));
    EXPECT_EQ (panel.splitKnob.getBounds(), juce::Rectangle<int> (452, 156, 116, 76));
    // The feedback knob takes drops for target 7; the bass-lock knob's -1 makes it refuse them.
    EXPECT_EQ (panel.fbKnob.target, 7);
    EXPECT_EQ (panel.basLasKnob.target, -1);

    proc.setParam ("route", 3.0f);
    panel.refresh();
    // The split knob is at full alpha only in route 3 and dims to 0.4 in the others.
    EXPECT_FLOAT_EQ (panel.splitKnob.getAlpha(), 1.0f);
    proc.setParam ("route", 1.0f);
    panel.refresh();
    EXPECT_NEAR (panel.splitKnob.getAlpha(), 0.4f, 0.003f);
    EXPECT_TRUE (panel.routeRow.buttons[1]->getToggleState());

    // Every route paints its plot, before any audio block has published a cutoff, too.
    for (int route = 0; route < 4; ++route)
    {
        SCOPED_TRACE (route);
        proc.setParam ("route", (float) route);
        proc.setParam ("basLas", route == 1 ? 120.0f : 0.0f);
        const auto img = paintOf (panel.curve);
        ASSERT_EQ (img.getBounds(), panel.curve.getLocalBounds());
        int opaque = 0;
        std::set<juce::uint32> colours;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                opaque += c.getAlpha() == 255 ? 1 : 0;
                colours.insert (c.getARGB());
            }
        EXPECT_EQ (opaque, img.getWidth() * img.getHeight()); // the plot covers its area
        EXPECT_GT (colours.size(), 3u);                         // background, grid and curves
    }
}

TEST (PanelLayout, GritAndDubPanels)
{
    KvorProcessor proc;
    GrusPanel grus (proc, [] {});
    grus.setBounds (0, 0, 330, 176);
    EXPECT_EQ (grus.grusKnob.getBounds(), juce::Rectangle<int> (12, 36, 100, 132));
    EXPECT_EQ (grus.placeCaption, juce::Rectangle<int> (120, 36, 198, 14));
    EXPECT_EQ (grus.posRow.getBounds(), juce::Rectangle<int> (120, 50, 198, 26));
    EXPECT_EQ (grus.typeCaption, juce::Rectangle<int> (120, 86, 198, 14));
    EXPECT_EQ (grus.typeRow.getBounds(), juce::Rectangle<int> (120, 100, 198, 26));

    // The position row follows "grusPos", with one button on at a time.
    proc.setParam ("grusPos", 1.0f);
    grus.refresh();
    EXPECT_TRUE (grus.posRow.buttons[1]->getToggleState());
    proc.setParam ("grusPos", 2.0f);
    grus.refresh();
    EXPECT_TRUE (grus.posRow.buttons[2]->getToggleState());
    EXPECT_FALSE (grus.posRow.buttons[1]->getToggleState());

    // Narrow: the knob takes all of the content, the right part none.
    grus.setBounds (0, 0, 100, 176);
    // 100 px minus the two 12 px margins leaves 76 px, all for the knob; the right column gets 0.
    EXPECT_EQ (grus.grusKnob.getWidth(), 76);
    EXPECT_EQ (grus.posRow.getWidth(), 0);

    DubPanel dub (proc, [] {});
    dub.setBounds (0, 0, 330, 176);
    EXPECT_EQ (dub.dubKnob.getBounds(), juce::Rectangle<int> (12, 36, 100, 132));
    EXPECT_EQ (dub.toneKnob.getBounds(), juce::Rectangle<int> (112, 36, 90, 132));
    EXPECT_EQ (dub.timeBox.getBounds(), juce::Rectangle<int> (210, 37, 108, 24));
    EXPECT_EQ (dub.frysButton.getBounds(), juce::Rectangle<int> (210, 72, 108, 40));
    EXPECT_EQ (dub.frysButton.findColour (juce::TextButton::buttonOnColourId), StavColours::cold);

    // FRYS follows the parameter through its attachment.
    proc.setParam ("frys", 1.0f);
    // The attachment updates the button asynchronously, so the queue is drained before the check.
    kvtest::pumpMessages();
    EXPECT_TRUE (dub.frysButton.getToggleState());
}

TEST (PanelLayout, RhythmPanel)
{
    KvorProcessor proc;
    RytmPanel panel (proc, [] {});
    panel.setBounds (0, 0, 650, 186);

    EXPECT_EQ (panel.magiKnob.getBounds(), juce::Rectangle<int> (552, 34, 86, 88));
    EXPECT_EQ (panel.magicButton.getBounds(), juce::Rectangle<int> (582, 124, 26, 26));
    // Tiles wide enough for "Rhythm 1".
    EXPECT_EQ (panel.tiles[0]->getBounds(), juce::Rectangle<int> (12, 43, 70, 26));
    EXPECT_EQ (panel.onButtons[1]->getBounds(), juce::Rectangle<int> (86, 87, 24, 26));
    EXPECT_EQ (panel.lanes[2]->getBounds(), juce::Rectangle<int> (112, 131, 90, 26));
    EXPECT_EQ (panel.stepsFields[0]->getBounds(), juce::Rectangle<int> (212, 45, 48, 22));
    EXPECT_EQ (panel.rateBoxes[0]->getBounds(), juce::Rectangle<int> (368, 44, 60, 24));
    EXPECT_EQ (panel.decayFields[0]->getBounds(), juce::Rectangle<int> (432, 45, 66, 22));
    // The third tile carries source index 4.
    EXPECT_EQ (panel.tiles[2]->index, 4);

    // New magic: magi in 0.25 .. 0.9, rotations within the step counts (one step: 0).
    proc.setParam ("eu1Steps", 1.0f);
    proc.setParam ("eu1Rot", 5.0f);
    proc.setParam ("eu2Steps", 5.0f);
    for (int i = 0; i < 20; ++i)
    {
        // Each roll keeps magi within 0.25 to 0.9 and every rotation below its step count, so one
        // step forces rotation 0; the die face stays within 1 to 6.
        panel.newMagic();
        const float magi = proc.getParam ("magi");
        EXPECT_GE (magi, 0.25f);
        EXPECT_LT (magi, 0.9f + 1e-6f);
        EXPECT_FLOAT_EQ (proc.getParam ("eu1Rot"), 0.0f);
        EXPECT_LT (proc.getParam ("eu2Rot"), 5.0f);
        EXPECT_GE (panel.magicButton.face, 1);
        EXPECT_LE (panel.magicButton.face, 6);
    }
}

TEST (PanelLayout, MovementPanelSwapsBeatsAndRate)
{
    KvorProcessor proc;
    proc.setParam ("lfo1Sync", 1.0f);
    RorelsePanel panel (proc, [] {});
    panel.setBounds (0, 0, 598, 186);

    // Tiles wide enough for "Follower".
    EXPECT_EQ (panel.lfoTiles[0]->getBounds(), juce::Rectangle<int> (12, 34, 66, 26));
    EXPECT_EQ (panel.shapeBoxes[1]->getBounds(), juce::Rectangle<int> (82, 66, 84, 26));
    EXPECT_EQ (panel.syncButtons[0]->getBounds(), juce::Rectangle<int> (170, 34, 58, 26));
    EXPECT_EQ (panel.beatsBoxes[0]->getBounds(), juce::Rectangle<int> (228, 34, 84, 26));
    EXPECT_EQ (panel.rateFields[0]->getBounds(), juce::Rectangle<int> (228, 36, 84, 22));
    EXPECT_EQ (panel.kickTile.getBounds(), juce::Rectangle<int> (12, 106, 66, 24));
    EXPECT_EQ (panel.kickField.getBounds(), juce::Rectangle<int> (82, 107, 230, 22));
    EXPECT_EQ (panel.followTile.getBounds(), juce::Rectangle<int> (12, 136, 66, 24));
    EXPECT_EQ (panel.stepsTile.getBounds(), juce::Rectangle<int> (324, 34, 60, 24));
    EXPECT_EQ (panel.stepRateBox.getBounds(), juce::Rectangle<int> (390, 34, 70, 24));
    EXPECT_EQ (panel.lenField.getBounds(), juce::Rectangle<int> (324, 157, 131, 20));
    EXPECT_EQ (panel.glideField.getBounds(), juce::Rectangle<int> (455, 157, 131, 20));
    EXPECT_EQ (panel.steps.getBounds(), juce::Rectangle<int> (324, 64, 262, 88));

    // With sync on, the beats box shows and the rate field beside it hides; refresh swaps them
    // when sync is turned off.
    EXPECT_TRUE (panel.beatsBoxes[0]->isVisible());
    EXPECT_FALSE (panel.rateFields[0]->isVisible());

    proc.setParam ("lfo1Sync", 0.0f);
    panel.refresh();
    EXPECT_FALSE (panel.beatsBoxes[0]->isVisible());
    EXPECT_TRUE (panel.rateFields[0]->isVisible());
}

TEST (PanelLayout, GlidePanelStatus)
{
    KvorProcessor proc;
    GlidPanel panel (proc);
    panel.setBounds (0, 0, 580, 176);

    EXPECT_FALSE (panel.dice.isVisible());
    EXPECT_EQ (panel.pad.getBounds(), juce::Rectangle<int> (12, 34, 396, 132));
    // Buttons of 26 px leave the status text three lines.
    EXPECT_EQ (panel.storeButton.getBounds(), juce::Rectangle<int> (418, 34, 150, 26));
    EXPECT_EQ (panel.swapButton.getBounds(), juce::Rectangle<int> (418, 65, 150, 26));
    EXPECT_EQ (panel.newBButton.getBounds(), juce::Rectangle<int> (418, 96, 150, 26));
    EXPECT_EQ (panel.statusArea, juce::Rectangle<int> (418, 128, 150, 38));
    EXPECT_EQ (panel.newBButton.face, 5);

    ASSERT_FALSE (proc.getHasB());
    auto img = paintOf (panel);
    // Without a B, the status text is drawn muted, with no cold pixels; once a B is stored, cold
    // appears.
    EXPECT_TRUE (areaHolds (img, panel.statusArea, StavColours::muted));
    EXPECT_FALSE (areaHolds (img, panel.statusArea, StavColours::cold));

    panel.storeButton.onClick();
    EXPECT_TRUE (proc.getHasB());
    panel.refresh();
    img = paintOf (panel);
    EXPECT_TRUE (areaHolds (img, panel.statusArea, StavColours::cold));

    // Swap with a B at glid 0.3 leaves glid at 0.7.
    proc.setParam ("glid", 0.3f);
    panel.swapButton.onClick();
    EXPECT_NEAR (proc.getParam ("glid"), 0.7f, 1e-5f);
}

TEST (PanelLayout, GlidePanelButtons)
{
    KvorProcessor proc;
    GlidPanel panel (proc);
    panel.setBounds (0, 0, 580, 176);

    // Swap without a B only stores one, with no undo step.
    const bool couldUndo = proc.canUndo();
    proc.setParam ("glid", 0.25f);
    panel.swapButton.onClick();
    EXPECT_TRUE (proc.getHasB());
    EXPECT_EQ (proc.canUndo(), couldUndo);
    EXPECT_NEAR (proc.getParam ("glid"), 0.25f, 1e-6f);

    // NYTT B rolls the die and replaces B.
    std::vector<float> before, after;
    ASSERT_TRUE (proc.getB (before));
    // Rolling a new B must raise changeCount and store a different B, with the die face within 1
    // to 6.
    const int changes = proc.changeCount.load();
    panel.newBButton.onClick();
    ASSERT_TRUE (proc.getB (after));
    EXPECT_GE (panel.newBButton.face, 1);
    EXPECT_LE (panel.newBButton.face, 6);
    EXPECT_GT (proc.changeCount.load(), changes);
    EXPECT_NE (before, after);
}
