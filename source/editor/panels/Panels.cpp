/*
 * Supplies the shared panel pieces: SectionPanel paints a dark rounded card with a border and bold
 * title and holds the processor, title and callback for its subclasses. The panel constructors at
 * the end only pass a title and optional callback to it. ModKnob wraps a rotary slider bound to a
 * parameter, draws a label in a strip beneath it and highlights while a source drag hovers over
 * it. SourceTile draws only an outline.
 */
#include "Panels.h"

SectionPanel::SectionPanel (KvorProcessor& p, const juce::String& titleText, std::function<void()> onDice)
    : proc (p), title (titleText), diceAction (std::move (onDice))
{
}

void SectionPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff1a1c1e));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colour (0xff2c2f32));
    // Inset by half a pixel so the 1 px outline falls on whole pixels; sizes floor at 0 for tiny
    // components.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);
    g.setColour (juce::Colour (0xffd9d6cf));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The title is clipped to the width inside 12 px margins.
    g.drawText (title, 12, 8, juce::jmax (0, getWidth() - 24), 16, juce::Justification::centredLeft, true);
}

ModKnob::ModKnob (KvorProcessor& p, int t) : proc (p), target (t)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (slider);
}

ModKnob::~ModKnob()
{
    // Reset in the body, before the slider member is destroyed, so the attachment never refers to
    // a destroyed slider.
    attachment.reset();
}

void ModKnob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID, const juce::String& text)
{
    // The old attachment is released before the label and new binding are set; if paramID is not
    // found the slider stays unbound.
    attachment.reset();
    label = text;
    if (auto* param = tree.getParameter (paramID))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*param, slider, nullptr);
    repaint();
}

void ModKnob::resized()
{
    // The bottom 26 px are kept for the label, which paint draws in the top 12 px of that strip.
    slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 26));
}

void ModKnob::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff8b8e91));
    g.setFont (9.5f);
    g.drawText (label, 0, getHeight() - 26, getWidth(), 12, juce::Justification::centred, true);
}

bool ModKnob::isInterestedInDragSource (const SourceDetails& d)
{
    // A negative target, as used for the magi knob, turns drops off; otherwise only descriptions
    // starting with "src:" are accepted.
    return target >= 0 && d.description.toString().startsWith ("src:");
}

// dragOver only tracks hovering: entering sets it, exiting or dropping clears it, and each change
// repaints.
void ModKnob::itemDragEnter (const SourceDetails&) { dragOver = true; repaint(); }
void ModKnob::itemDragExit (const SourceDetails&) { dragOver = false; repaint(); }
void ModKnob::itemDropped (const SourceDetails&) { dragOver = false; repaint(); }

SourceTile::SourceTile (KvorProcessor& p, int i) : proc (p), index (i) {}

void SourceTile::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff8b8e91));
    g.drawRect (getLocalBounds());
}

FilterPanel::FilterPanel (KvorProcessor& p, int i, std::function<void()> onDice)
    : SectionPanel (p, "FILTER " + juce::String (i + 1), std::move (onDice)), index (i) {}
TwinPanel::TwinPanel (KvorProcessor& p) : SectionPanel (p, "TVILLING", {}) {}
GrusPanel::GrusPanel (KvorProcessor& p, std::function<void()> onDice) : SectionPanel (p, "GRUS", std::move (onDice)) {}
DubPanel::DubPanel (KvorProcessor& p, std::function<void()> onDice) : SectionPanel (p, "DUBKAMMARE", std::move (onDice)) {}
GlidPanel::GlidPanel (KvorProcessor& p) : SectionPanel (p, "GLID", {}) {}
RytmPanel::RytmPanel (KvorProcessor& p, std::function<void()> onDice) : SectionPanel (p, "RYTM", std::move (onDice)) {}
RorelsePanel::RorelsePanel (KvorProcessor& p, std::function<void()> onDice) : SectionPanel (p, juce::String (juce::CharPointer_UTF8 ("R\xc3\x96RELSE")), std::move (onDice)) {}
ModPanel::ModPanel (KvorProcessor& p, std::function<void()> onDice) : SectionPanel (p, "MOD-MATRIS", std::move (onDice)) {}
