#pragma once

// The section panels of the editor and the drag-and-drop modulation controls.
// The main content owns one of each panel, hands each its dice action and
// calls only refresh() and repaint() on them.

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

class KvorProcessor;

/** Framed section with a title; refresh() follows the processor on every tick. */
class SectionPanel : public juce::Component
{
public:
    SectionPanel (KvorProcessor& p, const juce::String& titleText, std::function<void()> onDice);
    virtual void refresh() {}
    void paint (juce::Graphics&) override;

protected:
    KvorProcessor& proc;
    juce::String title;
    std::function<void()> diceAction;
};

/** A labelled rotary control that accepts dragged modulation sources. */
class ModKnob : public juce::Component,
                public juce::DragAndDropTarget
{
public:
    ModKnob (KvorProcessor& p, int target);
    ~ModKnob() override;

    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID, const juce::String& label);

    void resized() override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    juce::Slider slider;
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    KvorProcessor& proc;
    int target;
    bool dragOver = false;
};

/** One modulation source, glowing with its live value; dragged onto a knob. */
class SourceTile : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    SourceTile (KvorProcessor& p, int index);
    void paint (juce::Graphics&) override;

    KvorProcessor& proc;
    int index;
};

class FilterPanel : public SectionPanel
{
public:
    FilterPanel (KvorProcessor& p, int index, std::function<void()> onDice);
    int index;
};

class TwinPanel : public SectionPanel
{
public:
    explicit TwinPanel (KvorProcessor& p);
};

class GrusPanel : public SectionPanel
{
public:
    GrusPanel (KvorProcessor& p, std::function<void()> onDice);
};

class DubPanel : public SectionPanel
{
public:
    DubPanel (KvorProcessor& p, std::function<void()> onDice);
};

class GlidPanel : public SectionPanel
{
public:
    explicit GlidPanel (KvorProcessor& p);
};

class RytmPanel : public SectionPanel
{
public:
    RytmPanel (KvorProcessor& p, std::function<void()> onDice);
};

class RorelsePanel : public SectionPanel
{
public:
    RorelsePanel (KvorProcessor& p, std::function<void()> onDice);
};

class ModPanel : public SectionPanel
{
public:
    ModPanel (KvorProcessor& p, std::function<void()> onDice);
};
