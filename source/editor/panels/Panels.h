#pragma once

// The section panels of the editor and the drag-and-drop modulation controls.
// The main content owns one of each panel, hands each its dice action and
// calls only refresh() and repaint() on them.
//
// Modulation protocol: a SourceTile starts a drag described as "src:" followed
// by the source index (0 = LFO 1 .. 8 = Slump); a ModKnob (with its target) or
// the CurveView (target 2, "Cutoff båda") accepts it and calls
// KvorProcessor::addModulation.

#include "../Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KvorProcessor;

namespace kv
{
/** The morph hint of a filter type (0..6, clamped), as a Swedish UTF-8 text key. */
const char* morphHint (int type);
} // namespace kv

namespace modui
{
/** The colour of a modulation source number (1..9; anything else is muted). */
juce::Colour sourceColour (int sourceNumber);

/** True for the description of a dragged modulation source (it starts with
    "src:"), unless Escape has cancelled the drag in progress. */
bool isSourceDrag (const juce::var& description);

/** A new source drag starts; Escape during it cancels it, so that it drops
    nowhere and no target lights up any more. */
void beginSourceDrag();
void cancelSourceDrag();
bool sourceDragCancelled();

/** The source index after the first "src:"; text that is not a number reads as 0. */
int sourceIndexOf (const juce::var& description);

/** "src:" followed by the source index. */
juce::String describeSource (int sourceIndex);

/** One matrix slot as the rings see it: the plain parameter values. */
struct SlotView
{
    float src = 0.0f, dst = 0.0f, amt = 0.0f;
};

/** One modulation ring of a knob. Angles are the framework's rotary angles. */
struct Ring
{
    int slot = 0;            // 0-based slot
    float radius = 0.0f;     // > 0 for a drawn ring
    float fromAngle = 0.0f, toAngle = 0.0f;
    float end = 0.0f;        // proportion of travel at the ring's end (the dot)
    float dotX = 0.0f, dotY = 0.0f;
    juce::Colour colour;
};

struct RingSet
{
    std::array<Ring, 12> rings {};
    int count = 0;
};

/** The rings of a knob of size w x h with modulation target `target` whose
    value sits at proportion u of its travel. Rings with no room (radius <= 0)
    are left out but still count for the radius of the next ones. */
RingSet ringsFor (int target, float u, float w, float h, const std::array<SlotView, 12>& slots);

/** Reads the twelve slots from the processor. */
std::array<SlotView, 12> readSlots (const KvorProcessor&);
} // namespace modui

//==============================================================================
/** A knob that shows its modulation as rings and accepts dragged sources. */
class ModKnob : public Knob,
                public juce::DragAndDropTarget
{
public:
    ModKnob (KvorProcessor& p, int target);

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    KvorProcessor& proc;
    int target;
    bool dragOver = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModKnob)
};

/** One modulation source: glows with its live value and is dragged onto a knob. */
class SourceTile : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    SourceTile (KvorProcessor& p, int index);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The fill alpha for a live value (and hover). */
    static float glowAlpha (float value, bool over);

    /** Repaints when the glow would look different from the last paint. */
    void follow();

    KvorProcessor& proc;
    int index;

private:
    int shownGlow = -1;        // glow alpha of the last paint, in 1/255 steps
    bool shownOver = false;
    bool forDragImage = false; // painting the drag image: no backdrop
    bool draggedThisPress = false; // one drag per press of the button

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceTile)
};

//==============================================================================
/** The live magnitude response of the whole filter section; a drop target for "Cutoff båda". */
class CurveView : public juce::Component,
                  public juce::DragAndDropTarget
{
public:
    explicit CurveView (KvorProcessor& p);

    /** Approximate magnitude in dB of one filter type at freqHz (a drawing model). */
    static float magDb (int type, float freqHz, float cutoffHz, float res, float morph);

    /** Everything a plot depends on. */
    struct Inputs
    {
        int route = 0;
        bool on[2] {};
        int type[2] {};
        float cut[2] {}, res[2] {}, morph[2] {};
        float splitHz = 0.0f, basLas = 0.0f;
        bool operator== (const Inputs&) const;
    };

    Inputs readInputs() const;

    /** dB of filter n (0/1) at f, 0 when it is off. */
    static float filterDb (const Inputs&, int n, float f);
    /** The combined curve of the routes other than Stereo. */
    static float combinedDb (const Inputs&, float f, float d1, float d2);

    /** x of a frequency on a view of width w: 20 Hz at 0, 20 kHz at w. */
    static float xOf (float freqHz, float w);
    /** y of a level in dB on a view of height h, limited to 2..h - 2. */
    static float yOf (float dB, float h);

    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Repaints when anything the plot shows has changed since the last paint. */
    void follow();

    KvorProcessor& proc;
    bool dragOver = false;

private:
    Inputs shown;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveView)
};

class FilterPanel : public Panel
{
public:
    FilterPanel (KvorProcessor& p, int index, std::function<void()> onDiceClick);
    ~FilterPanel() override;

    void refresh() override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    int index;
    juce::ToggleButton onButton;
    ChoiceRow typeRow;
    ModKnob cutKnob, resKnob, morphKnob;
    int lastType = -1;
    juce::Rectangle<int> hintArea;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> onAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterPanel)
};

class TwinPanel : public Panel
{
public:
    explicit TwinPanel (KvorProcessor& p);

    void refresh() override;
    void resized() override;

    CurveView curve;
    ChoiceRow routeRow;
    ModKnob fbKnob, basLasKnob, splitKnob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwinPanel)
};

//==============================================================================
class GrusPanel : public Panel
{
public:
    GrusPanel (KvorProcessor& p, std::function<void()> onDiceClick);

    void refresh() override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    ModKnob grusKnob;
    ChoiceRow posRow, typeRow;
    juce::Rectangle<int> placeCaption, typeCaption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrusPanel)
};

class DubPanel : public Panel
{
public:
    DubPanel (KvorProcessor& p, std::function<void()> onDiceClick);
    ~DubPanel() override;

    void resized() override;

    ModKnob dubKnob, toneKnob;
    juce::ComboBox timeBox;
    juce::TextButton frysButton;

private:
    std::unique_ptr<juce::ComboBoxParameterAttachment> timeAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> frysAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DubPanel)
};

//==============================================================================
/** The pattern of one rhythm generator in the current bar, with the playing step. */
class LaneView : public juce::Component
{
public:
    LaneView (KvorProcessor& p, int lane);

    struct State
    {
        bool on = false;
        int steps = 1;        // at least 1
        int cur = 0;          // playing step, 0..steps - 1
        uint64_t hits = 0;    // bit j set: step j is a hit
        bool operator== (const State& o) const noexcept
        {
            return on == o.on && steps == o.steps && cur == o.cur && hits == o.hits;
        }
    };

    /** Whether step j of a pattern of `steps` steps (>= 1) with `hits` hits rotated by rot is a hit. */
    static bool isHit (int j, int steps, int hits, int rot);

    /** The bar's variation of the magic: replaces rot and hits when the bar's draw is below magi. */
    static void applyMagic (int lane, int64_t bar, float magi, int& rot, int& hits);

    /** The lane as shown at musical position ppq, from plain parameter values. */
    static State compute (int lane, bool on, int rateIndex, int steps, int hits, int rot, float magi, double ppq);

    /** compute() from the processor's parameters and published position. */
    State read() const;

    void paint (juce::Graphics&) override;

    /** Repaints when the pattern or the playing step changed. */
    void follow();

    KvorProcessor& proc;
    int lane;

private:
    State shown;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneView)
};

/** The sixteen step values as bars drawn with the mouse. */
class StepEditor : public juce::Component
{
public:
    explicit StepEditor (KvorProcessor& p);

    /** The value for a pointer at y on an editor h high (top of the track 1, bottom 0);
        -1 when the editor is too low to hold a track (h <= 6). */
    static float valueAt (float y, int h);
    /** The step (1..16) under a pointer at x on an editor w wide; 0 when there are no columns (w <= 4). */
    static int stepAt (float x, int w);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** Repaints when the values, the length or the playing step changed. */
    void follow();

    KvorProcessor& proc;

private:
    void edit (const juce::MouseEvent&);
    std::array<float, 16> shownValues {};
    int shownLen = -1, shownCur = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepEditor)
};

class RytmPanel : public Panel
{
public:
    RytmPanel (KvorProcessor& p, std::function<void()> onDiceClick);
    ~RytmPanel() override;

    void refresh() override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    /** The new-magic action: new magi and new rotations, no undo step. */
    void newMagic();

    juce::OwnedArray<SourceTile> tiles;
    juce::OwnedArray<juce::ToggleButton> onButtons;
    juce::OwnedArray<LaneView> lanes;
    juce::OwnedArray<BarField> stepsFields, hitsFields, rotFields, decayFields;
    juce::OwnedArray<juce::ComboBox> rateBoxes;
    ModKnob magiKnob;
    DiceButton magicButton;

private:
    juce::OwnedArray<juce::ButtonParameterAttachment> onAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> rateAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RytmPanel)
};

class RorelsePanel : public Panel
{
public:
    RorelsePanel (KvorProcessor& p, std::function<void()> onDiceClick);
    ~RorelsePanel() override;

    void refresh() override;
    void resized() override;

    juce::OwnedArray<SourceTile> lfoTiles;
    juce::OwnedArray<juce::ComboBox> shapeBoxes;
    juce::OwnedArray<juce::ToggleButton> syncButtons;
    juce::OwnedArray<juce::ComboBox> beatsBoxes;
    juce::OwnedArray<BarField> rateFields;
    StepEditor steps;
    SourceTile stepsTile, kickTile, followTile;
    BarField lenField, glideField, kickField, releaseField;
    juce::ComboBox stepRateBox;

private:
    juce::OwnedArray<juce::ComboBoxParameterAttachment> shapeAttachments, beatsAttachments;
    juce::OwnedArray<juce::ButtonParameterAttachment> syncAttachments;
    std::unique_ptr<juce::ComboBoxParameterAttachment> stepRateAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RorelsePanel)
};

//==============================================================================
class ModPanel : public Panel
{
public:
    ModPanel (KvorProcessor& p, std::function<void()> onDiceClick);
    ~ModPanel() override;

    void refresh() override;
    void resized() override;

    /** "Rensa": every slot's source to "-", targets and amounts kept, no undo step. */
    void clearSources();

    juce::TextButton clearButton;
    juce::OwnedArray<SourceTile> tiles;
    juce::OwnedArray<juce::ComboBox> srcBoxes, dstBoxes;
    juce::OwnedArray<juce::Slider> amounts;

private:
    juce::OwnedArray<juce::ComboBoxParameterAttachment> srcAttachments, dstAttachments;
    juce::OwnedArray<juce::SliderParameterAttachment> amountAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPanel)
};

//==============================================================================
/** Glide position (x) and modulation depth (y) in one pad. */
class XYPad : public juce::Component,
              private juce::Timer
{
public:
    explicit XYPad (KvorProcessor& p);

    /** Normalised glid and djup for a pointer at (x, y) on a pad w x h; an axis
        with no travel (16 px or less) gives -1 and is left alone. */
    static juce::Point<float> normalisedAt (juce::Point<float> pos, int w, int h);
    /** Where "A" (top left) and "B" (top right) are drawn, and the axis name. */
    static juce::Rectangle<int> labelArea (int w, int h);
    static juce::Rectangle<int> axisLabelArea (int w, int h);
    /** Puck centre for plain glid g (0..1) and djup d (0..2). */
    static juce::Point<float> puckAt (float g, float d, int w, int h);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Repaints when glid or djup moved. */
    void follow();

    /** A click that has not moved is written once it cannot become a
        double-click (which resets instead); true while one waits. */
    bool clickPending() const noexcept { return pending; }
    /** Writes a waiting click now (the timer does this otherwise). */
    void timerCallback() override;

    KvorProcessor& proc;

private:
    void setFrom (juce::Point<float> pos);
    void beginGestures();
    void endGestures();
    float shownGlid = -1.0f, shownDjup = -1.0f;
    juce::Point<float> lastPointer, virtualPointer, pendingAt;
    bool pending = false, dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};

class GlidPanel : public Panel
{
public:
    explicit GlidPanel (KvorProcessor& p);

    void refresh() override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    XYPad pad;
    juce::TextButton storeButton, swapButton;
    DiceButton newBButton;
    juce::Rectangle<int> statusArea;

private:
    int shownHasB = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlidPanel)
};
