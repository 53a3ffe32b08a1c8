// Drag-and-drop modulation: source colours, the drop protocol, knobs with
// modulation rings, source tiles and the matrix panel.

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

constexpr float kPi = juce::MathConstants<float>::pi;
// The rotary range starts at 1.25π and sweeps 1.5π, so normalised 0 maps to 1.25π and 1 maps to
// 2.75π.
constexpr float kStartAngle = 1.25f * kPi;
constexpr float kSweep = 1.5f * kPi;
} // namespace

//==============================================================================
juce::Colour modui::sourceColour (int n)
{
    // n is a source number, with 0 meaning no source and falling to muted. Tiles pass their index
    // plus 1.
    switch (n)
    {
        case 1: case 2:         return sodium;
        case 3: case 4: case 5: return EditorColours::rytm;
        case 6:                 return EditorColours::red;
        case 7:                 return cold;
        case 8:                 return EditorColours::violet;
        case 9:                 return concrete;
        default:                return muted;
    }
}

namespace
{
// Once set, isSourceDrag rejects every description, so a cancelled drag cannot land anywhere until
// beginSourceDrag clears the flag.
bool dragCancelled = false; // message thread only
}

void modui::beginSourceDrag()      { dragCancelled = false; }
void modui::cancelSourceDrag()     { dragCancelled = true; }
bool modui::sourceDragCancelled()  { return dragCancelled; }

bool modui::isSourceDrag (const juce::var& description)
{
    return ! dragCancelled && description.toString().startsWith ("src:");
}

int modui::sourceIndexOf (const juce::var& description)
{
    // The number right after the prefix; text that is not a number reads as 0.
    return description.toString().fromFirstOccurrenceOf ("src:", false, false).getIntValue();
}

juce::String modui::describeSource (int sourceIndex)
{
    // Builds the description that sourceIndexOf reads back, so describeSource(4) gives "src:4",
    // which reads back as 4.
    return "src:" + juce::String (sourceIndex);
}

std::array<modui::SlotView, 12> modui::readSlots (const KvorProcessor& p)
{
    // Snapshots all 12 matrix slots as raw parameter floats for ringsFor.
    std::array<SlotView, 12> s {};
    for (int i = 0; i < 12; ++i)
    {
        s[(size_t) i].src = p.getParam (kv::slotId (i, "Src"));
        s[(size_t) i].dst = p.getParam (kv::slotId (i, "Dst"));
        s[(size_t) i].amt = p.getParam (kv::slotId (i, "Amt"));
    }
    return s;
}

// Builds one ring for every slot with a source that aims at target. A slot aimed at 2 also counts
// for targets 0 and 1, and a negative target gets no rings.
modui::RingSet modui::ringsFor (int target, float u, float w, float h, const std::array<SlotView, 12>& slots)
{
    RingSet set;
    if (target < 0)
        return set;

    const float top = juce::jmax (h - 26.0f, 0.0f);
    const float d = juce::jmin (top, w);
    const float cx = w / 2.0f, cy = top / 2.0f;

    int i = 0;
    for (int s = 0; s < 12; ++s)
    {
        const auto& slot = slots[(size_t) s];
        const int src = (int) slot.src;
        const int dst = (int) slot.dst;
        if (src == 0 || ! (dst == target || (dst == 2 && (target == 0 || target == 1))))
            continue;

        // Each arc runs from the knob value u to u plus half the amount, clamped to 0..1. For
        // example, u = 0.4 and amt 0.6 give 0.4 to 0.7, and a negative amount draws the arc below
        // u.
        const float v = juce::jlimit (0.0f, 1.0f, u + 0.5f * slot.amt);
        // The first ring sits 1.5 px inside the knob and the second 2.5 px further in. The third
        // and later rings all share the third radius, and the count i advances even for rings that
        // end up skipped.
        const float r = 0.5f * d - 1.5f - (float) juce::jmin (i, 2) * 2.5f;
        ++i;
        if (r <= 0.0f)
            continue;

        Ring ring;
        ring.slot = s;
        ring.radius = r;
        ring.fromAngle = kStartAngle + juce::jmin (u, v) * kSweep;
        ring.toAngle = kStartAngle + juce::jmax (u, v) * kSweep;
        ring.end = v;
        // The arcs use angles measured from 12 o'clock, as addCentredArc does, while cos and sin
        // measure from 3 o'clock. Subtracting π/2 puts the end dot on the arc's far end.
        const float a = kStartAngle + v * kSweep - 0.5f * kPi;
        ring.dotX = cx + r * std::cos (a);
        ring.dotY = cy + r * std::sin (a);
        ring.colour = sourceColour (src);
        set.rings[(size_t) set.count++] = ring;
    }
    return set;
}

//==============================================================================
ModKnob::ModKnob (KvorProcessor& p, int t) : proc (p), target (t) {}

void ModKnob::resized()
{
    const int W = getWidth(), H = getHeight();
    slider.setBounds (4, 4, juce::jmax (W - 8, 0), juce::jmax (juce::jmax (H - getTextStrip(), 0) - 8, 0));
}

void ModKnob::paintOverChildren (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float top = juce::jmax (H - (float) getTextStrip(), 0.0f);
    const float d = juce::jmin (top, W);
    const float cx = W / 2.0f, cy = top / 2.0f;

    // Highlights the knob's circle while a source drag hovers over it.
    if (dragOver)
    {
        g.setColour (cold.withAlpha (0.25f));
        g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d);
    }

    if (target < 0)
        return;

    const auto u = (float) slider.valueToProportionOfLength (slider.getValue());
    // The rings are laid out for a 26 px text strip; pass the height that
    // gives this knob's own area above its strip.
    const auto set = modui::ringsFor (target, juce::jlimit (0.0f, 1.0f, u), W, top + 26.0f, modui::readSlots (proc));

    for (int k = 0; k < set.count; ++k)
    {
        const auto& ring = set.rings[(size_t) k];
        juce::Path arc;
        arc.addCentredArc (cx, cy, ring.radius, ring.radius, 0.0f, ring.fromAngle, ring.toAngle, true);
        g.setColour (ring.colour);
        g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillEllipse (ring.dotX - 2.2f, ring.dotY - 2.2f, 4.4f, 4.4f);
    }
}

bool ModKnob::isInterestedInDragSource (const SourceDetails& details)
{
    // Knobs without a target (-1) never accept a source drop.
    return target >= 0 && modui::isSourceDrag (details.description);
}

void ModKnob::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void ModKnob::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void ModKnob::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    if (target >= 0 && modui::isSourceDrag (details.description))
        proc.addModulation (modui::sourceIndexOf (details.description), target);
    repaint();
}

//==============================================================================
SourceTile::SourceTile (KvorProcessor& p, int i) : proc (p), index (i)
{
    // Drawn over the panel's own surface colour, so nothing behind it repaints.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip (sprak::tr (u8 ("Dra till en ratt f\xc3\xb6r att modulera den")));
}

float SourceTile::glowAlpha (float value, bool over)
{
    // Alpha runs from 0.12 at silence to 0.52 at a magnitude of 1 or more, plus 0.1 under the
    // mouse. Non-finite values count as silence.
    const float v = std::isfinite (value) ? juce::jmin (std::abs (value), 1.0f) : 0.0f;
    return 0.12f + 0.4f * v + (over ? 0.1f : 0.0f);
}

void SourceTile::follow()
{
    // A glow step below 3/255 of alpha does not show; skip it.
    const float v = (index >= 0 && index < 9) ? proc.pubSources[index].load() : 0.0f;
    const bool over = isMouseOver();
    // For example, 0.5 without hover gives 0.32, which is 82 out of 255.
    const int glow = juce::roundToInt (glowAlpha (v, over) * 255.0f);
    if (over != shownOver || std::abs (glow - shownGlow) >= 3)
        repaint();
}

void SourceTile::paint (juce::Graphics& g)
{
    const float d = (float) juce::jmax (getWidth() - 1, 0);
    const float e = (float) juce::jmax (getHeight() - 1, 0);
    const auto colour = modui::sourceColour (index + 1);

    const float v = (index >= 0 && index < 9) ? proc.pubSources[index].load() : 0.0f;
    const bool over = isMouseOver();
    const float alpha = glowAlpha (v, over);
    shownGlow = juce::roundToInt (alpha * 255.0f);
    shownOver = over;

    // For the drag image the background is skipped, so the corners outside the rounded tile stay
    // transparent.
    if (! forDragImage)
        g.fillAll (panel);

    const juce::Rectangle<float> r (0.5f, 0.5f, d, e);
    g.setColour (colour.withAlpha (alpha));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.fillEllipse (5.5f, e / 2.0f + 0.5f - 2.5f, 5.0f, 5.0f);

    // The source names of the matrix's choice list, in the chosen language
    // (the host's parameter names stay Swedish).
    g.setColour (text);
    g.setFont (StavFonts::value());
    g.drawText (sprak::tr (kv::srcNames()[index + 1]), juce::Rectangle<float> (13.5f, 0.5f, juce::jmax (d - 15.0f, 0.0f), e),
                juce::Justification::centredLeft, true);
}

void SourceTile::mouseEnter (const juce::MouseEvent&) { repaint(); }
void SourceTile::mouseExit (const juce::MouseEvent&) { repaint(); }

void SourceTile::mouseDown (const juce::MouseEvent&) { draggedThisPress = false; }

void SourceTile::mouseDrag (const juce::MouseEvent&)
{
    // Without a drag container above the tile, no drag can start.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    if (container->isDragAndDropActive())
    {
        // The tile keeps the mouse during its drag: Escape cancels it even
        // where the key does not reach the drag image.
        if (! modui::sourceDragCancelled() && juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey))
            modui::cancelSourceDrag();
        return;
    }
    // The framework ends a drag on Escape when its drag image has the
    // keyboard focus; the button is still down then, and the next move
    // must not start the drag again.
    if (draggedThisPress)
    {
        modui::cancelSourceDrag();
        return;
    }
    // Only the first move of a press starts a drag. The flag, reset in mouseDown, catches a press
    // that outlives its own drag.
    draggedThisPress = true;
    modui::beginSourceDrag();

    juce::Image image (juce::Image::ARGB, juce::jmax (getWidth(), 1), juce::jmax (getHeight(), 1), true);
    {
        juce::Graphics g (image);
        // Paints into the image with forDragImage set, so the image gets no panel background.
        forDragImage = true;
        paint (g);
        forDragImage = false;
    }

    container->startDragging (modui::describeSource (index), this, juce::ScaledImage (image), false);
}

//==============================================================================
ModPanel::ModPanel (KvorProcessor& p, std::function<void()> onDiceClick)
    : Panel (p, "MOD-MATRIS", std::move (onDiceClick))
{
    clearButton.setButtonText ("Rensa");

    // The nine tiles stand for sources 1 to 9; source 0 is the empty choice.
    for (int i = 0; i < 9; ++i)
        addAndMakeVisible (tiles.add (new SourceTile (p, i)));

    for (int s = 0; s < 12; ++s)
    {
        auto* src = srcBoxes.add (new juce::ComboBox());
        src->addItemList (kv::srcNames(), 1);
        addAndMakeVisible (src);
        if (auto* param = p.apvts.getParameter (kv::slotId (s, "Src")))
            srcAttachments.add (new juce::ComboBoxParameterAttachment (*param, *src));

        auto* dst = dstBoxes.add (new juce::ComboBox());
        dst->addItemList (kv::dstNames(), 1);
        addAndMakeVisible (dst);
        if (auto* param = p.apvts.getParameter (kv::slotId (s, "Dst")))
            dstAttachments.add (new juce::ComboBoxParameterAttachment (*param, *dst));

        auto* amt = amounts.add (new juce::Slider (juce::Slider::LinearBar, juce::Slider::NoTextBox));
        amt->setColour (juce::Slider::backgroundColourId, raised);
        amt->setColour (juce::Slider::textBoxOutlineColourId, line2);
        amt->setColour (juce::Slider::textBoxTextColourId, text);
        addAndMakeVisible (amt);
        if (auto* param = p.apvts.getParameter (kv::slotId (s, "Amt")))
            amountAttachments.add (new juce::SliderParameterAttachment (*param, *amt, nullptr));
        // Double-clicking an amount returns it to 0.
        amt->setDoubleClickReturnValue (true, 0.0);
    }

    addAndMakeVisible (clearButton);
    clearButton.onClick = [this] { clearSources(); };
}

ModPanel::~ModPanel()
{
    // Releases the attachments before the boxes and sliders they are bound to are destroyed.
    amountAttachments.clear();
    dstAttachments.clear();
    srcAttachments.clear();
}

void ModPanel::clearSources()
{
    // Setting each slot's source to 0 empties it and leaves its target and amount as they were.
    // refresh then dims the emptied slots.
    for (int s = 0; s < 12; ++s)
        proc.setParam (kv::slotId (s, "Src"), 0.0f);
    refresh();
}

void ModPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    dice.setBounds (W - 34, 7, 22, 22);
    clearButton.setBounds (W - 96, 7, 56, 22);

    const int w = juce::jmax (W - 24, 0);
    const int a = juce::jmax (H - 34, 0);
    const int c = juce::jmin (a, 20);

    int x = 12, rest = w;
    // The 48 px reserved here covers the eight 6 px gaps between the nine tiles.
    const int tileW = (w - 48) / 9;
    for (auto* t : tiles)
    {
        const int tw = juce::jmax (0, juce::jmin (tileW, rest));
        t->setBounds (x, 34, tw, c);
        x += tw;
        rest -= tw;
        const int gap = juce::jmin (rest, 6);
        x += gap;
        rest -= gap;
    }

    const int y0 = 34 + c + juce::jmin (a - c, 8);
    // Slots form three columns of four rows with 14 px between columns. In each column the source
    // box takes up to 96 px, the target up to 128 px, and the amount whatever is left less 4 px.
    // For example, w = 900 gives e = 290, f = 96, o = 128 and m = 62.
    const int e = (w - 28) / 3;
    const int f = juce::jmin (e, 96);
    const int o = juce::jmin (e - f, 128);
    const int m = juce::jmax (e - f - o - 4, 0);

    for (int j = 0; j < 12; ++j)
    {
        const int g = j / 4, r = j % 4;
        const int gx = (e + 14) * g;
        // Rows sit 21 px apart and hold 19 px controls.
        const int y = y0 + 21 * r;
        srcBoxes[j]->setBounds (gx + 13, y, juce::jmax (f - 2, 0), 19);
        dstBoxes[j]->setBounds (gx + f + 13, y, juce::jmax (o - 2, 0), 19);
        amounts[j]->setBounds (gx + f + o + 14, y + 1, m, 17);
    }
}

void ModPanel::refresh()
{
    for (auto* t : tiles)
        t->follow();

    for (int s = 0; s < 12; ++s)
    {
        const int src = (int) proc.getParam (kv::slotId (s, "Src"));
        // Each amount track takes its source's colour, so it matches the source's tile and rings.
        amounts[s]->setColour (juce::Slider::trackColourId, modui::sourceColour (src).withAlpha ((juce::uint8) 0x8C));
        const float alpha = src != 0 ? 1.0f : 0.45f;
        dstBoxes[s]->setAlpha (alpha);
        amounts[s]->setAlpha (alpha);

        // An empty slot shows no target: a dimmed dash instead of "Cutoff 1".
        auto& dst = *dstBoxes[s];
        const bool empty = src == 0;
        // Changes colour and repaints only when the slot flips between empty and used, not on
        // every refresh.
        if ((bool) dst.getProperties()[StavLnF::emptyChoice] != empty)
        {
            dst.getProperties().set (StavLnF::emptyChoice, empty);
            dst.setColour (juce::ComboBox::textColourId, empty ? juce::Colours::transparentBlack : StavColours::text);
            dst.repaint();
        }
    }
}
