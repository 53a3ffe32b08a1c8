#pragma once

// The editor's palette and look and feel: concrete greys under sodium lamps.

#include <juce_gui_basics/juce_gui_basics.h>

namespace StavColours
{
const juce::Colour ground   { 0xff121314 };
const juce::Colour panel    { 0xff1a1c1e };
const juce::Colour raised   { 0xff232527 };
const juce::Colour line     { 0xff2c2f32 };
const juce::Colour line2    { 0xff34383b };
const juce::Colour text     { 0xffd9d6cf };
const juce::Colour muted    { 0xff8b8e91 };
const juce::Colour sodium   { 0xffff8a1f };
const juce::Colour sodiumDk { 0xffc96a16 };
const juce::Colour cold     { 0xff4fd1e0 };
const juce::Colour concrete { 0xffb9b6ae };
const juce::Colour mutedLight { 0xffb3b6b9 }; // captions on a reduced editor
} // namespace StavColours

// Signal colours of the editor's components, beside the palette.
namespace EditorColours
{
const juce::Colour rytm   { 0xffe0c14f }; // rhythm generators
const juce::Colour violet { 0xffb58cf0 }; // step sequencer
const juce::Colour red    { 0xffe56b5c }; // kick, feedback, clipping
const juce::Colour pointer { 0xfff2efe8 }; // knob pointer, output knob
} // namespace EditorColours

// The editor's type scale: one face, a few sizes. Every text of the editor
// uses one of these, so sizes and weights agree from panel to panel.
namespace StavFonts
{
constexpr float captionHeight = 10.5f; // labels of knobs and bars, small notes
constexpr float valueHeight   = 11.0f; // values of knobs and bars, small toggles
constexpr float buttonHeight  = 13.0f; // buttons, combo boxes, panel titles

juce::Font caption();       // regular, captionHeight
juce::Font value();         // bold, valueHeight
juce::Font button();        // bold, buttonHeight

// Captions on a reduced editor. At 60 % a 10.5 px caption would be 6.3
// pixels tall on screen, too small to read. Drawn into a context that
// shrinks them, captions keep at least minCaptionPixels of height on screen
// (up to maxCaptionHeight in editor units) and are squeezed sideways by as
// much as they grow, so each takes exactly the width of caption(): every
// text that fits its box at 100 % fits it at any scale. Their grey turns
// lighter as they get smaller, for contrast.
constexpr float minCaptionPixels = 7.5f;
constexpr float maxCaptionHeight = 13.0f;

/** The caption face for drawing into g: caption() at full size. */
juce::Font caption (const juce::Graphics& g);
/** The caption grey for drawing into g: StavColours::muted at full size. */
juce::Colour captionColour (const juce::Graphics& g);
/** The caption height for a context of this many screen pixels per editor unit. */
float captionHeightAt (float pixelsPerUnit);
} // namespace StavFonts

class StavLnF : public juce::LookAndFeel_V4
{
public:
    StavLnF();

    /** A choice box with this property set to true shows a dimmed dash
        instead of its item (an unused slot). */
    static inline const juce::Identifier emptyChoice { "kvEmptyChoice" };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    /** Bars (bar fields) draw their ground, fill, frame and value text here. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    /** Toggles ("På", "Synk") in the value face, whatever their height. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    /** A focus outline is drawn only while the keyboard is in use. */
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};
