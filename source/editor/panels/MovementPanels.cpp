// The rhythm and movement panels with their live displays: the lanes of the
// rhythm generators and the step editor.

#include "Panels.h"
#include "../JuceCompat.h"
#include "../Sprak.h"
#include "../StavLnF.h"
#include "../../engine/Sources.h"
#include "../../engine/Tables.h"
#include "../../plugin/PluginProcessor.h"

#include <cmath>

using namespace StavColours;

namespace
{
// Builds a juce::String from UTF-8 bytes, so the escaped non-ASCII captions and titles below come
// out as the intended characters rather than being read byte by byte.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

/** x mod n taken into 0..n - 1 (n > 0). */
int64_t wrap (int64_t x, int64_t n)
{
    // The % result takes the sign of x, so a negative remainder is shifted up by n: wrap (-3, 16)
    // gives -3 % 16 = -3, then 13. This keeps playing-step indices in range for positions before
    // zero.
    const int64_t r = x % n;
    return r < 0 ? r + n : r;
}

/** Floor of a / b for b > 0. */
int64_t floorDiv (int64_t a, int64_t b)
{
    // Integer division truncates toward zero, so for a negative a with a remainder the quotient is
    // one too high and is stepped down: floorDiv (-5, 4) gives -1, then -2, while floorDiv (5, 4)
    // stays 1.
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

// Rounds the rate parameter to the nearest index, clamps it to 0..4 and looks up the steps per
// beat in kv::kEuRate, the same table LaneView::compute uses for its rate index.
int stepsPerBeat (float rateParam)
{
    return kv::kEuRate[juce::jlimit (0, 4, juce::roundToInt (rateParam))];
}

/** Step count at the musical position ppq (quarter notes) for spb steps per beat. */
int64_t stepCount (double ppq, int spb)
{
    // Steps elapsed at ppq: ppq 2.5 at 4 steps per beat floors to step 10. Flooring rather than
    // truncating keeps negative positions consistent with wrap and floorDiv.
    const double t = std::floor (ppq * (double) spb);
    // A NaN or infinite host position maps to step 0.
    if (! std::isfinite (t))
        return 0;
    // The clamp keeps the double well inside int64 range, so the cast is defined.
    return (int64_t) juce::jlimit (-4.0e15, 4.0e15, t);
}

// Lane numbers are 0-based here but 1-based in parameter IDs: euId (0, "Steps") gives "eu1Steps".
juce::String euId (int g, const char* suffix)
{
    return "eu" + juce::String (g + 1) + suffix;
}
} // namespace

//==============================================================================
LaneView::LaneView (KvorProcessor& p, int l) : proc (p), lane (l)
{
    setOpaque (true); // over the panel's surface colour
}

// The lane draws with the engine's own rules, so it cannot show a pattern
// other than the one that plays.
bool LaneView::isHit (int j, int steps, int hits, int rot)
{
    // Hits above the step count are clamped to steps before the engine test, so a lane never asks
    // for more hits than it has cells.
    return kv::euclidHit (j, steps, juce::jmin (steps, hits), rot);
}

// Runs the engine's per-bar calculation for lane l on a 64-step set and writes the resulting
// rotation and hit count back through rot and hits, which serve as both input and output.
void LaneView::applyMagic (int l, int64_t bar, float magi, int& rot, int& hits)
{
    kv::EuSet eu;
    eu.steps = 64;
    eu.hits = hits;
    eu.rot = rot;
    const auto b = kv::euclidBar (l, eu, magi, bar);
    rot = (int) b.rot;
    hits = (int) b.hits;
}

// Builds the snapshot a lane draws at position ppq from arguments alone, using the same
// kv::euclidBar and kv::euclidHit calls as the engine; the result is a bitmask of hit cells plus
// the playing cell, which follow compares between frames.
LaneView::State LaneView::compute (int l, bool on, int rateIndex, int steps, int hits, int rot, float magi, double ppq)
{
    State s;
    s.on = on;
    // Steps are clamped to 1..64 so every cell fits one bit of the 64-bit hits mask and wrap below
    // never divides by zero.
    s.steps = juce::jlimit (1, 64, steps);
    const int spb = kv::kEuRate[juce::jlimit (0, 4, rateIndex)];

    const int64_t pos = stepCount (ppq, spb);
    // A bar is taken as four beats, 4 * spb steps: with spb 4, step 37 lies in bar 2 and step -1
    // in bar -1.
    const int64_t bar = floorDiv (pos, 4 * spb);

    kv::EuSet eu;
    eu.on = on;
    eu.steps = s.steps;
    eu.hits = hits;
    eu.rot = rot;
    eu.rate = rateIndex;
    // The hits and rotation drawn come from kv::euclidBar for this lane, bar and magi value, not
    // straight from the parameters.
    const auto b = kv::euclidBar (l, eu, magi, bar);

    // Bit j of s.hits is set when cell j is a hit.
    for (int j = 0; j < s.steps; ++j)
        if (kv::euclidHit (j, s.steps, b.hits, b.rot))
            s.hits |= (uint64_t) 1 << j;

    // The playing cell cycles over the lane's own length, not the bar: step 37 on a 16-step lane
    // is cell 5.
    s.cur = (int) wrap (pos, s.steps);
    return s;
}

// Gathers the live parameters and host position for compute; Steps is floored at 1 here as well as
// clamped inside compute.
LaneView::State LaneView::read() const
{
    return compute (lane,
                    proc.getParam (euId (lane, "On")) > 0.5f,
                    juce::roundToInt (proc.getParam (euId (lane, "Rate"))),
                    juce::jmax (juce::roundToInt (proc.getParam (euId (lane, "Steps"))), 1),
                    juce::roundToInt (proc.getParam (euId (lane, "Hits"))),
                    juce::roundToInt (proc.getParam (euId (lane, "Rot"))),
                    proc.getParam ("magi"),
                    proc.pubPpq.load());
}

void LaneView::follow()
{
    // Repaints only before the first paint or when the computed state differs from what was last
    // drawn, so RytmPanel::refresh can poll every lane without redrawing unchanged ones.
    if (! painted || ! (read() == shown))
        repaint();
}

void LaneView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (panel);
    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 3.0f);

    // paint reads the state itself and stores it in shown, which is what follow compares against.
    const auto s = read();
    shown = s;
    painted = true;

    // Cells split the width left after a 2 px margin on each side: W 164 with 16 steps gives 10 px
    // cells.
    const float cw = (W - 4.0f) / (float) s.steps;
    // Narrow cells get a thinner gap: at 10 px the inset is 1, so each drawn cell is 8 px wide.
    const float inset = cw > 6.0f ? 1.0f : 0.5f;
    // A lane that is switched off still shows its pattern, in the muted colour.
    const auto hitColour = s.on ? EditorColours::rytm : muted;
    const auto restPlaying = line2.brighter (0.4f);

    for (int j = 0; j < s.steps; ++j)
    {
        const bool hit = (s.hits >> j) & 1u;
        const bool playing = j == s.cur;
        // The playing hit is white, other hits use hitColour, the playing rest a brightened line2
        // and other rests line.
        g.setColour (hit ? (playing ? juce::Colours::white : hitColour)
                         : (playing ? restPlaying : line));
        g.fillRoundedRectangle ((float) j * cw + 2.0f + inset, 3.0f,
                                juce::jmax (cw - 2.0f * inset, 0.0f), juce::jmax (H - 6.0f, 0.0f), 1.5f);
    }
}

//==============================================================================
StepEditor::StepEditor (KvorProcessor& p) : proc (p)
{
    setOpaque (true); // over the panel's surface colour
}

// Maps y to a value over a track inset 3 px top and bottom: h 106 gives a 100 px track, so y 3
// yields 1, y 53 yields 0.5 and y 103 or lower yields 0.
float StepEditor::valueAt (float y, int h)
{
    const int track = h - 6;
    if (track <= 0)
        return -1.0f; // no track to draw on
    return juce::jlimit (0.0f, 1.0f, (3.0f + (float) track - y) / (float) track);
}

// Maps x to a 1-based step over 16 equal columns after a 2 px margin: w 164 gives 10 px columns
// and x 57 gives (57 - 2) / 10 = 5, so step 6. Positions outside are clamped to steps 1 and 16.
int StepEditor::stepAt (float x, int w)
{
    const float sw = (float) (w - 4) / 16.0f;
    if (! (sw > 0.0f))
        return 0; // no columns to draw on
    return juce::jlimit (0, 15, (int) ((x - 2.0f) / sw)) + 1;
}

void StepEditor::edit (const juce::MouseEvent& e)
{
    const float v = valueAt (e.position.y, getHeight());
    const int step = stepAt (e.position.x, getWidth());
    // A negative value or step 0 means there is no drawable area, so the click or drag is ignored.
    if (v < 0.0f || step < 1)
        return;
    // Step parameters are 1-based, steg1 to steg16; the repaint shows the new bar at once instead
    // of waiting for follow.
    proc.setParam ("steg" + juce::String (step), v);
    repaint();
}

void StepEditor::mouseDown (const juce::MouseEvent& e) { edit (e); }
void StepEditor::mouseDrag (const juce::MouseEvent& e) { edit (e); }

// Recomputes length, playing step and all 16 values and repaints only if one differs from what
// paint last recorded; the value loop stops at the first difference.
void StepEditor::follow()
{
    const int len = juce::jlimit (1, 16, juce::roundToInt (proc.getParam ("stegLen")));
    const int spb = stepsPerBeat (proc.getParam ("stegRate"));
    // The playing step cycles over stegLen, clamped to 1..16, so it always lands on a bar drawn as
    // active.
    const int cur = (int) wrap (stepCount (proc.pubPpq.load(), spb), len);

    bool changed = len != shownLen || cur != shownCur;
    for (int j = 0; j < 16 && ! changed; ++j)
        changed = proc.getParam ("steg" + juce::String (j + 1)) != shownValues[(size_t) j];

    if (changed)
        repaint();
}

void StepEditor::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (panel);
    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);

    // Computes len and cur the same way follow does and records them, with each value below, as
    // the shown state.
    const int len = juce::jlimit (1, 16, juce::roundToInt (proc.getParam ("stegLen")));
    const int spb = stepsPerBeat (proc.getParam ("stegRate"));
    const int cur = (int) wrap (stepCount (proc.pubPpq.load(), spb), len);
    shownLen = len;
    shownCur = cur;

    // All 16 bars are laid out even when stegLen is shorter, over roughly the same columns stepAt
    // uses, so faint steps past the length can still be edited.
    const float sw = (W - 4.0f) / 16.0f;
    const float h = juce::jmax (H - 6.0f, 0.0f);
    for (int j = 0; j < 16; ++j)
    {
        const float x = (float) j * sw + 3.5f;
        const float bw = juce::jmax (sw - 3.0f, 0.0f);
        g.setColour (line);
        g.fillRoundedRectangle (x, 3.0f, bw, h, 2.0f);

        const float v = proc.getParam ("steg" + juce::String (j + 1));
        shownValues[(size_t) j] = v;
        // Steps within stegLen are violet with the playing one white; steps past the length are
        // faint.
        if (j < len)
            g.setColour (j == cur ? juce::Colours::white : EditorColours::violet);
        else
            g.setColour (muted.withAlpha (0.3f));
        // The bar grows up from the bottom of the track: v 0.25 on a 100 px track is 25 px tall
        // and starts at y 78.
        g.fillRoundedRectangle (x, 3.0f + (1.0f - v) * h, bw, juce::jmax (v * h, 0.0f), 2.0f);
    }
}

//==============================================================================
RytmPanel::RytmPanel (KvorProcessor& p, std::function<void()> onDiceClick)
    : Panel (p, "RYTM", std::move (onDiceClick)),
      magiKnob (p, -1)
{
    // Builds three identical lane rows; each kind of control goes into its own OwnedArray, so
    // index g in every control array is the same lane, which resized relies on.
    for (int g = 0; g < 3; ++g)
    {
        addAndMakeVisible (tiles.add (new SourceTile (p, g + 2)));

        auto* on = onButtons.add (new juce::ToggleButton());
        addAndMakeVisible (on);
        // An attachment is made only when the parameter exists, so onAttachments and
        // rateAttachments may hold fewer entries than the controls.
        if (auto* param = p.apvts.getParameter (euId (g, "On")))
            onAttachments.add (new juce::ButtonParameterAttachment (*param, *on));

        addAndMakeVisible (lanes.add (new LaneView (p, g)));

        // suffixes and arrays are parallel: the field for suffix k goes into arrays[k], so for
        // example eu2Hits binds to hitsFields[1].
        const char* suffixes[4] = { "Steps", "Hits", "Rot", "Decay" };
        juce::OwnedArray<BarField>* arrays[4] = { &stepsFields, &hitsFields, &rotFields, &decayFields };
        for (int k = 0; k < 4; ++k)
        {
            auto* f = arrays[k]->add (new BarField());
            addAndMakeVisible (f);
            f->attach (p.apvts, euId (g, suffixes[k]), {}, 0);
        }

        auto* rate = rateBoxes.add (new juce::ComboBox());
        // Item IDs start at 1 because a ComboBox reserves ID 0 for no selection.
        rate->addItemList (kv::euRateNames(), 1);
        addAndMakeVisible (rate);
        if (auto* param = p.apvts.getParameter (euId (g, "Rate")))
            rateAttachments.add (new juce::ComboBoxParameterAttachment (*param, *rate));
    }

    // magiKnob was built with target -1, so ModKnob::isInterestedInDragSource rejects source drags
    // onto it.
    addAndMakeVisible (magiKnob);
    magiKnob.attach (p.apvts, "magi", "MAGI");
    magiKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, EditorColours::rytm);
    magiKnob.slider.setTooltip (sprak::trU ("M\xc3\xb6nstret roterar och byter slag olika i varje takt"));

    magicButton.setTooltip (sprak::trU ("Ny magi: slumpar magi och rotation"));
    magicButton.onClick = [this] { newMagic(); };
    addAndMakeVisible (magicButton);
}

RytmPanel::~RytmPanel()
{
    // Clearing the attachments in the destructor body removes them before any member control is
    // destroyed, so none outlives the button or box it is bound to.
    rateAttachments.clear();
    onAttachments.clear();
}

void RytmPanel::newMagic()
{
    magicButton.roll();
    auto& random = juce::Random::getSystemRandom();
    // The new magi value is uniform over 0.25 to 0.9.
    proc.setParam ("magi", 0.25f + 0.65f * random.nextFloat());
    for (int g = 0; g < 3; ++g)
    {
        // Each lane's rotation becomes a random whole number from 0 to its step count minus 1; the
        // jmax guard keeps nextInt from being given 0.
        const int steps = (int) proc.getParam (euId (g, "Steps"));
        proc.setParam (euId (g, "Rot"), (float) random.nextInt (juce::jmax (steps, 1)));
    }
}

void RytmPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);

    // w is the width inside 12 px side margins and a the height below the 34 px title strip; both
    // floor at 0.
    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 34, 0);

    // The magi knob takes a column up to 86 px wide at the right edge and up to 88 px high, with
    // the button centred in up to 30 px below it.
    const int mw = juce::jmin (w, 86);
    const int mx = w + 12 - mw;
    const int mh = juce::jmin (a, 88);
    magiKnob.setBounds (mx, 34, mw, mh);
    magicButton.setBounds (mx + (mw - 26) / 2, 34 + mh + (juce::jmin (a - mh, 30) - 26) / 2, 26, 26);

    const int rw = w - mw;
    int restW = rw;
    // Hands out widths left to right from restW, never more than remains and never negative, so on
    // a narrow panel the later items shrink first.
    auto takeW = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (restW, nominal));
        restW -= t;
        return t;
    };
    const int tileX = 12;
    const int tileW = takeW (70); // room for "Rhythm 1"
    const int toggleX = tileX + tileW + takeW (4);
    const int toggleW = takeW (24);
    const int laneX = toggleX + toggleW + takeW (2);
    // The last 350 px of the row are kept for the field block starting at E; whenever restW is at
    // least 350, laneX + laneW equals E, so the lane ends where the fields begin. With W 800: rw
    // 690, laneX 112, laneW 240, E 352.
    const int laneW = juce::jmax (0, restW - 350);
    const int E = 12 + rw - 350;

    int rest = a;
    int rowY = 34;
    for (int g = 0; g < 3; ++g)
    {
        // Each row takes up to 44 px of the remaining height, and its 26 px tall controls are
        // centred in it.
        const int rh = juce::jmax (0, juce::jmin (rest, 44));
        rest -= rh;
        const int y = rowY + (rh - 26) / 2;

        tiles[g]->setBounds (tileX, y, tileW, 26);
        onButtons[g]->setBounds (toggleX, y, toggleW, 26);
        lanes[g]->setBounds (laneX, y, laneW, 26);
        // Field columns sit at fixed offsets from E, the last ending at E + 296, inside the
        // reserved 350 px.
        stepsFields[g]->setBounds (E + 10, y + 2, 48, 22);
        hitsFields[g]->setBounds (E + 62, y + 2, 48, 22);
        rotFields[g]->setBounds (E + 114, y + 2, 48, 22);
        rateBoxes[g]->setBounds (E + 166, y + 1, 60, 24);
        decayFields[g]->setBounds (E + 230, y + 2, 66, 22);

        rowY += rh;
    }
}

void RytmPanel::paintOverChildren (juce::Graphics& g)
{
    // Column captions go in a 12 px band at y 20, above the first row at 34, each centred over
    // that column's first-row control so it follows the layout from resized.
    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    auto caption = [&] (const juce::Component& c, const juce::String& key)
    {
        g.drawText (sprak::tr (key), c.getX(), 20, c.getWidth(), 12, juce::Justification::centred, true);
    };
    caption (*lanes[0], u8 ("slag i m\xc3\xb6nstret"));
    caption (*stepsFields[0], "Steg");
    caption (*hitsFields[0], "Slag");
    caption (*rotFields[0], "Rotation");
    caption (*rateBoxes[0], "Takt");
    caption (*decayFields[0], "Decay");
}

void RytmPanel::refresh()
{
    // Polls each lane and tile; their own follow methods decide whether to repaint.
    for (auto* l : lanes)
        l->follow();
    for (auto* t : tiles)
        t->follow();
}

//==============================================================================
RorelsePanel::RorelsePanel (KvorProcessor& p, std::function<void()> onDiceClick)
    : Panel (p, u8 ("R\xc3\x96RELSE"), std::move (onDiceClick)),
      steps (p),
      stepsTile (p, 7),
      kickTile (p, 5),
      followTile (p, 6)
{
    // Two LFO rows; as in RytmPanel, index k is the same LFO across every control array.
    for (int k = 0; k < 2; ++k)
    {
        const juce::String pre = "lfo" + juce::String (k + 1);

        addAndMakeVisible (lfoTiles.add (new SourceTile (p, k)));

        auto* shape = shapeBoxes.add (new juce::ComboBox());
        shape->addItemList (kv::lfoShapeNames(), 1);
        addAndMakeVisible (shape);
        if (auto* param = p.apvts.getParameter (pre + "Shape"))
            shapeAttachments.add (new juce::ComboBoxParameterAttachment (*param, *shape));

        auto* sync = syncButtons.add (new juce::ToggleButton ("Synk"));
        addAndMakeVisible (sync);
        if (auto* param = p.apvts.getParameter (pre + "Sync"))
            syncAttachments.add (new juce::ButtonParameterAttachment (*param, *sync));

        auto* beats = beatsBoxes.add (new juce::ComboBox());
        beats->addItemList (kv::beatNames(), 1);
        // The beats box and rate field share one slot and start hidden; resized shows whichever
        // one the Sync parameter selects.
        addChildComponent (beats);
        if (auto* param = p.apvts.getParameter (pre + "Beats"))
            beatsAttachments.add (new juce::ComboBoxParameterAttachment (*param, *beats));

        auto* rate = rateFields.add (new BarField());
        addChildComponent (rate);
        rate->attach (p.apvts, pre + "Rate", {}, 0);
    }

    addAndMakeVisible (steps);
    addAndMakeVisible (stepsTile);
    addAndMakeVisible (kickTile);
    addAndMakeVisible (followTile);
    kickTile.setTooltip (sprak::trU ("KVOR k\xc3\xa4nner av kicken sj\xc3\xa4lv. Dra Kick till Volym med minus f\xc3\xb6r pump"));

    for (auto* f : { &lenField, &glideField, &kickField, &releaseField })
        addAndMakeVisible (f);
    lenField.attach (p.apvts, "stegLen", sprak::trU ("L\xc3\xa4ngd"), 44);
    glideField.attach (p.apvts, "stegGlide", "Glid", 30);
    kickField.attach (p.apvts, "kickDecay", "Decay", 40);
    releaseField.attach (p.apvts, "folRel", "Release", 50);

    stepRateBox.addItemList (kv::euRateNames(), 1);
    addAndMakeVisible (stepRateBox);
    if (auto* param = p.apvts.getParameter ("stegRate"))
        stepRateAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*param, stepRateBox);
}

RorelsePanel::~RorelsePanel()
{
    // Attachments go first so none is left bound to a control that is being destroyed.
    stepRateAttachment.reset();
    syncAttachments.clear();
    beatsAttachments.clear();
    shapeAttachments.clear();
}

void RorelsePanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);

    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 42, 0);

    // The left column is up to 300 px wide; the right column R gets what remains after a gap of up
    // to 12 px.
    const int L = juce::jmin (w, 300);
    int restW = w - L;
    const int colGap = juce::jmin (restW, 12);
    const int R = juce::jmax (restW - colGap, 0);
    const int rx = 12 + L + colGap;

    // Left column, left to right.
    int lw = L;
    auto takeW = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (lw, nominal));
        lw -= t;
        return t;
    };
    const int T = takeW (66); // room for "Follower"
    const int shapeX = 12 + T + takeW (4);
    const int shapeW = takeW (84);
    const int syncX = shapeX + shapeW + takeW (4);
    const int syncW = takeW (58);
    const int beatsX = syncX + syncW;
    // The beats or rate slot takes whatever left-column width remains after the fixed items.
    const int beatsW = lw;
    const int colRight = 12 + L;

    int rest = a;
    // Heights come out of a in order: two LFO rows of 26 with 6 px gaps, 8 px, then the kick and
    // follower rows of 24 with a 6 px gap, 126 px in all; when a is short the later rows shrink to
    // 0 first.
    auto takeH = [&] (int nominal)
    {
        const int t = juce::jmax (0, juce::jmin (rest, nominal));
        rest -= t;
        return t;
    };

    int y = 34;
    for (int k = 0; k < 2; ++k)
    {
        const int rh = takeH (26);
        // Sync decides which of the two overlapping controls in this row is visible.
        const bool sync = proc.getParam ("lfo" + juce::String (k + 1) + "Sync") > 0.5f;
        lfoTiles[k]->setBounds (12, y, T, rh);
        shapeBoxes[k]->setBounds (shapeX, y, shapeW, rh);
        syncButtons[k]->setBounds (syncX, y, syncW, rh);
        beatsBoxes[k]->setBounds (beatsX, y, beatsW, rh);
        rateFields[k]->setBounds (beatsX, y + 2, beatsW, juce::jmax (rh - 4, 0));
        beatsBoxes[k]->setVisible (sync);
        rateFields[k]->setVisible (! sync);
        y += rh;
        y += takeH (6);
    }

    y += takeH (8);
    int h = takeH (24);
    kickTile.setBounds (12, y, T, h);
    // The kick and release fields span from the shape column to the right edge of the left column.
    kickField.setBounds (shapeX, y + 1, juce::jmax (colRight - shapeX, 0), juce::jmax (h - 2, 0));
    y += h;
    y += takeH (6);
    h = takeH (24);
    followTile.setBounds (12, y, T, h);
    releaseField.setBounds (shapeX, y + 1, juce::jmax (colRight - shapeX, 0), juce::jmax (h - 2, 0));

    // Right column.
    const int th = juce::jmin (a, 24);
    int rw = R;
    // Right column top row: steps tile up to 60 px, a gap up to 6 px, then the rate box up to 70
    // px.
    const int stTileW = juce::jmax (0, juce::jmin (rw, 60));
    rw -= stTileW;
    const int rateGap = juce::jmax (0, juce::jmin (rw, 6));
    rw -= rateGap;
    stepsTile.setBounds (rx, 34, stTileW, th);
    stepRateBox.setBounds (rx + stTileW + rateGap, 34, juce::jmax (0, juce::jmin (rw, 70)), th);

    // Length and glide share a bottom row up to 22 px high, split in half with any odd pixel going
    // to glide.
    const int bh = juce::jmin (a - th, 22);
    const int by = 34 + a - bh;
    lenField.setBounds (rx, by + 1, R / 2, juce::jmax (bh - 2, 0));
    glideField.setBounds (rx + R / 2, by + 1, R - R / 2, juce::jmax (bh - 2, 0));

    // The step editor fills the space from below the top row plus a 6 px gap down to 4 px above
    // the bottom row.
    const int top = 34 + th + juce::jmin (a - th, 6);
    steps.setBounds (rx, top, R, juce::jmax (by - 4 - top, 0));
}

void RorelsePanel::refresh()
{
    for (int k = 0; k < 2; ++k)
    {
        const bool sync = proc.getParam ("lfo" + juce::String (k + 1) + "Sync") > 0.5f;
        // The layout depends on each Sync value, so a toggle noticed here reruns resized to swap
        // the beats box and rate field.
        if (beatsBoxes[k]->isVisible() != sync)
            resized();
    }

    steps.follow();
    for (auto* t : lfoTiles)
        t->follow();
    stepsTile.follow();
    kickTile.follow();
    followTile.follow();
}
