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

/** A slider whose drags move a tenth as far while Shift is held (Shift may
    be pressed or let go during the drag), and that can hand a Ctrl-click or
    a typed key to a text entry instead of starting a drag. */
class FineSlider : public juce::Slider
{
public:
    static constexpr float fineFactor = 0.1f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Called for a Ctrl-click, for Return and for a typed character that
        can start a number (the character, or 0 for Return/Ctrl-click).
        Empty: the slider behaves as a plain one. */
    std::function<void (juce::juce_wchar)> onTextEntry;

private:
    juce::MouseEvent scaledDrag (const juce::MouseEvent&);

    juce::Point<float> lastPointer, virtualPointer;
    bool entryClick = false;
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

    /** The text strip under the knob: 26 px for label over value, or one
        line of 13 px holding "label value" (for knobs in low cells). */
    void setOneLineText (bool oneLine);
    int getTextStrip() const noexcept { return oneLineText ? 13 : 26; }
    bool isOneLineText() const noexcept { return oneLineText; }

    FineSlider slider;
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    bool oneLineText = false;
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

/** A horizontal bar slider with its label on the left. It works like a
    knob: a drag changes the value relative to where it started (Shift:
    fine), a double-click or Alt-click resets it. Typing a number is opened
    on purpose, by Ctrl-click or by a key while the bar has the focus, in an
    entry drawn like the bar itself. */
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

    /** Opens the text entry over the bar, holding the value's text, or only
        `first` if that is a typed character. */
    void openEntry (juce::juce_wchar first = 0);
    /** Takes the entry's text as the new value (false: not a number, kept open). */
    bool commitEntry();
    void closeEntry();
    juce::TextEditor* getEntry() noexcept { return entry.get(); }

    FineSlider slider;
    juce::String label;
    int labelWidth = 0;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    std::unique_ptr<juce::TextEditor> entry;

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
