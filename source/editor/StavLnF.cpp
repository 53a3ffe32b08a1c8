/*
 * Implements the editor's look and feel and its type scale. The StavFonts functions return fixed
 * faces and, for captions, a height and grey that follow the physical pixel scale of the context
 * being drawn into. StavLnF puts the palette into JUCE's colour ids in its constructor. It then
 * overrides the drawing of buttons, combo boxes, rotary and bar sliders, text editor outlines and
 * toggle buttons, reading StavColours directly for fixed parts and findColour for parts a
 * component may recolour. getComboBoxFont serves both drawComboBox and positionComboBoxText, so a
 * box's label and its empty-slot dash share one size.
 */
#include "StavLnF.h"
#include "JuceCompat.h"

#include <cmath>

using namespace StavColours;

juce::Font StavFonts::caption() { return kvcompat::font (captionHeight); }
juce::Font StavFonts::value()   { return kvcompat::font (valueHeight, true); }
juce::Font StavFonts::button()  { return kvcompat::font (buttonHeight, true); }

namespace
{
float pixelsPerUnit (const juce::Graphics& g)
{
    // A non-finite or non-positive scale falls back to 1, which gives full-size captions.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) && s > 0.0f ? s : 1.0f;
}
} // namespace

float StavFonts::captionHeightAt (float pixels)
{
    // The negated comparison also rejects NaN. At 1.0 pixels per unit, 7.5 / 1 is clamped up to
    // 10.5. At 0.6 it gives 12.5, and at 0.5 it gives 15, clamped to 13.
    if (! (pixels > 0.0f) || ! std::isfinite (pixels))
        return captionHeight;
    return juce::jlimit (captionHeight, maxCaptionHeight, minCaptionPixels / pixels);
}

juce::Font StavFonts::caption (const juce::Graphics& g)
{
    const float h = captionHeightAt (pixelsPerUnit (g));
    // The third argument is captionHeight / h. At scale 0.6, h = 12.5 and the ratio is 0.84, which
    // offsets the growth so the caption keeps the width it has at 10.5.
    return kvcompat::font (h, false, captionHeight / h);
}

juce::Colour StavFonts::captionColour (const juce::Graphics& g)
{
    // Full size: the palette's muted grey; from 100 % down to 60 % and below
    // it turns into the lighter grey.
    const float t = juce::jlimit (0.0f, 1.0f, (1.0f - pixelsPerUnit (g)) / 0.4f);
    // At scale 1 or above, t is 0. At 0.8 it is 0.5, and at 0.6 or below it is 1.
    return muted.interpolatedWith (mutedLight, t);
}

StavLnF::StavLnF()
{
    // These ids reach stock JUCE drawing and the findColour calls in the overrides below, such as
    // buttonOnColourId and rotarySliderFillColourId. Parts drawn straight from StavColours ignore
    // changes made here.
    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::TextButton::buttonColourId, raised);
    setColour (juce::TextButton::buttonOnColourId, sodium);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, ground);
    setColour (juce::ComboBox::backgroundColourId, raised);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, line2);
    setColour (juce::ComboBox::arrowColourId, sodium);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, sodium);
    setColour (juce::PopupMenu::highlightedTextColourId, ground);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::Slider::rotarySliderFillColourId, sodium);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, raised);
    setColour (juce::Slider::textBoxOutlineColourId, line2);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::ScrollBar::thumbColourId, line2);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, sodium);
}

void StavLnF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& background,
                                    bool highlighted, bool down)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, b.getWidth() - 1),
                                    (float) juce::jmax (0, b.getHeight() - 1));
    const bool on = b.getToggleState();
    // A toggled-on button uses buttonOnColourId instead of the passed background. A press
    // brightens the fill more than hovering does.
    auto c = on ? b.findColour (juce::TextButton::buttonOnColourId) : background;

    if (down)
        c = c.brighter (0.15f);
    else if (highlighted)
        c = c.brighter (0.06f);

    g.setColour (c);
    g.fillRoundedRectangle (r, 4.0f);

    // When on, the outline takes the fill colour and so blends into it. Hovering gives sodium at
    // 60 %, and otherwise line2 is used.
    g.setColour (on ? c : highlighted ? sodium.withAlpha (0.6f) : line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font StavLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button height, capped at buttonHeight. For example, 20 gives 10 and 30 gives 13.
    return kvcompat::font (juce::jmin ((float) buttonHeight * 0.5f, StavFonts::buttonHeight), true);
}

juce::Font StavLnF::getPopupMenuFont()
{
    return kvcompat::font (14.0f);
}

void StavLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                            juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, width - 1),
                                    (float) juce::jmax (0, height - 1));
    g.setColour (raised);
    g.fillRoundedRectangle (r, 4.0f);

    // Lit while its list is open or the pointer is on it: keyboard focus
    // stays on the last box used and would look like a selected state.
    g.setColour (box.isPopupActive() ? sodium : box.isMouseOver (true) ? sodium.withAlpha (0.6f) : line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const float w = (float) width, h2 = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is 8 units wide and 5 tall, placed 7 to 15 units from the right edge around the
    // vertical centre. The 22-unit right margin used for the text keeps the text clear of it.
    arrow.addTriangle (w - 15.0f, h2 - 2.0f, w - 7.0f, h2 - 2.0f, w - 11.0f, h2 + 3.0f);
    g.setColour (sodium);
    g.fillPath (arrow);

    // A box without the property reads as false. The dash goes in the same rectangle
    // positionComboBoxText gives the label.
    if ((bool) box.getProperties()[emptyChoice])
    {
        g.setColour (muted);
        g.setFont (getComboBoxFont (box));
        g.drawText (juce::String::fromUTF8 ("\xe2\x80\x93"), 5, 1, juce::jmax (0, width - 22), height - 2,
                    juce::Justification::centredLeft, false);
    }
}

juce::Font StavLnF::getComboBoxFont (juce::ComboBox& box)
{
    // Small boxes (rates, shapes, matrix slots) use the value size.
    return box.getWidth() < 100 || box.getHeight() < 24 ? StavFonts::value() : StavFonts::button();
}

void StavLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Same 5, 1 and 22 insets as the dash in drawComboBox.
    label.setBounds (5, 1, juce::jmax (0, box.getWidth() - 22), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void StavLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) x + 2.0f, (float) y + 2.0f,
                                         (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4));
    const float size = juce::jmin (bounds.getWidth(), bounds.getHeight());
    // The knob is drawn in the largest square that fits the bounds inset by 2, centred in them.
    const auto sq = juce::Rectangle<float> (size, size).withCentre (bounds.getCentre());
    const float cx = sq.getCentreX(), cy = sq.getCentreY();

    const float lw = juce::jmax (2.5f, size * 0.09f);
    // The stroke is 9 % of the size, at least 2.5. For example, size 60 gives lw 5.4 and r 27.3.
    const float r = juce::jmax (0.0f, size - lw) / 2.0f;
    const float a = startAngle + position * (endAngle - startAngle);
    const juce::PathStrokeType stroke (lw, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    // Skipped when the knob is no wider than its stroke, leaving only the body and pointer.
    if (r > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
        g.setColour (line);
        g.strokePath (track, stroke);

        const auto range = slider.getRange();
        // A range spanning zero is filled from the arc's midpoint. With a range of -1 to 1 at
        // position 0.25, the fill runs from a up to the middle. jmin and jmax let the arc run in
        // either direction.
        const float a0 = (range.getStart() < 0.0 && range.getEnd() > 0.0) ? (startAngle + endAngle) / 2.0f
                                                                          : startAngle;
        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, juce::jmin (a, a0), juce::jmax (a, a0), true);
        g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : muted);
        g.strokePath (value, stroke);
    }

    // The body sits 1.7 stroke widths inside the square, leaving a gap inside the arc.
    const float k = lw * 1.7f;
    const float d = juce::jmax (0.0f, size - 2.0f * k);
    const juce::Rectangle<float> body (sq.getX() + k, sq.getY() + k, d, d);
    g.setColour (raised);
    g.fillEllipse (body);
    g.setColour (line2);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // The pointer is 3 wide and 32 % of the body's diameter long, starting 3 units inside its top
    // edge. It is rotated by a about the centre, so an angle of 0 points straight up.
    pointer.addRoundedRectangle (-1.5f, -d / 2.0f + 3.0f, 3.0f, d * 0.32f, 1.5f);
    pointer.applyTransform (juce::AffineTransform::rotation (a).translated (cx, cy));
    g.setColour (EditorColours::pointer);
    g.fillPath (pointer);
}

void StavLnF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& slider)
{
    // Only bar styles are drawn here; every other style uses the LookAndFeel_V4 drawing.
    if (! slider.isBar())
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const juce::Rectangle<float> r ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, width - 1),
                                    (float) juce::jmax (0, height - 1));
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (r, 3.0f);

    // The fill width is sliderPos measured from the bar's left edge, clamped to the bar.
    const float fill = juce::jlimit (0.0f, r.getWidth(), sliderPos - r.getX());
    if (fill > 0.0f)
    {
        g.saveState();
        // The whole rounded bar is filled through a clip, so the fill keeps rounded left corners
        // and gets a straight right edge.
        g.reduceClipRegion (r.withWidth (fill).getSmallestIntegerContainer());
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle (r, 3.0f);
        g.restoreState();
    }

    g.setColour (slider.isMouseOverOrDragging() ? sodium.withAlpha (0.6f)
                                                : slider.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::textBoxTextColourId) : muted);
    g.setFont (StavFonts::value());
    // Inset 3 units horizontally; text too long for the bar is shortened with an ellipsis.
    g.drawText (slider.getTextFromValue (slider.getValue()), r.reduced (3.0f, 0.0f),
                juce::Justification::centred, true);
}

void StavLnF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor draws no outline at all.
    if (! editor.isEnabled())
        return;
    g.setColour (editor.hasKeyboardFocus (true) ? editor.findColour (juce::TextEditor::focusedOutlineColourId)
                                                : editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1),
                            3.0f, 1.0f);
}

void StavLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The tick box is at most 14 units and shrinks with the button height minus 4. The text starts
    // 6 units after the box, and its colour is at half alpha while disabled.
    const float box = juce::jmin (14.0f, (float) button.getHeight() - 4.0f);
    drawTickBox (g, button, 2.0f, ((float) button.getHeight() - box) * 0.5f, box, box,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    if (button.getButtonText().isEmpty())
        return;
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (StavFonts::value());
    g.drawText (button.getButtonText(),
                button.getLocalBounds().withTrimmedLeft (juce::roundToInt (box) + 6).withTrimmedRight (2),
                juce::Justification::centredLeft, true);
}
