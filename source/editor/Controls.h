#pragma once

// The small building blocks of the editor: a labelled knob, the framed
// section panel, a labelled bar slider, a row of choice buttons and the die.
// Texts are given in Swedish and translated when they are drawn.

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

class KvorProcessor;

/** A button that draws a die, optionally with a text beside it. */
class DiceButton : public juce::Button
{
public:
    explicit DiceButton (const juce::String& label = {});

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Picks a new random face (1..6) and repaints. */
    void roll();

    int face = 5;
    juce::String label;
};

/** A rotary control with its name and value text drawn underneath. */
class Knob : public juce::Component
{
public:
    Knob();
    ~Knob() override;

    /** Binds the knob to a parameter of the tree (rebinds when called again).
        An ID the tree does not hold leaves the knob unbound. */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID,
                 const juce::String& label);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** A framed section with a title, an optional note and an optional dice button. */
class Panel : public juce::Component
{
public:
    Panel (KvorProcessor&, const juce::String& title, std::function<void()> onDice);

    void paint (juce::Graphics&) override;

    /** Follows parameter changes; called on every tick of the editor's timer. */
    virtual void refresh() {}

    KvorProcessor& proc;
    juce::String title;
    juce::String info;
    DiceButton dice;

private:
    std::function<void()> diceAction;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

/** A horizontal bar slider with its label on the left. */
class BarField : public juce::Component
{
public:
    BarField();
    ~BarField() override;

    /** As Knob::attach; labelWidth pixels left of the bar hold the label (0: none). */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID,
                 const juce::String& label, int labelWidth);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    int labelWidth = 0;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarField)
};

/** A grid of text buttons selecting one value of a choice parameter. */
class ChoiceRow : public juce::Component
{
public:
    ChoiceRow (KvorProcessor&, const juce::String& paramID, const juce::StringArray& choices, int rows);

    /** Lights the button of the parameter's current choice. */
    void sync();

    void resized() override;

    KvorProcessor& proc;
    juce::String paramID;
    int rows = 1;
    juce::OwnedArray<juce::TextButton> buttons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceRow)
};
