/*
 * Implements the editor's small controls: a button that draws a die, a slider with Shift fine-drag
 * and a text-entry hook, a knob and a bar field bound to parameters of the value tree, a titled
 * panel and a grid of choice buttons. Knob and BarField each own a FineSlider and bind it through
 * bindSlider. BarField also routes the slider's onTextEntry to a TextEditor it creates on first
 * use and lays over the bar. Panel runs its optional dice action after rolling the die, and
 * ChoiceRow writes its choice with the processor's setParam and reads it back in sync. Labels go
 * through sprak::tr at paint time.
 */
#include "Controls.h"
#include "JuceCompat.h"
#include "Sprak.h"
#include "StavLnF.h"
#include "../plugin/PluginProcessor.h"

using namespace StavColours;

//==============================================================================
DiceButton::DiceButton (const juce::String& l) : juce::Button ("dice"), label (l) {}

// nextInt (6) yields 0..5, so the face is 1..6.
void DiceButton::roll()
{
    face = juce::Random::getSystemRandom().nextInt (6) + 1;
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // One pixel of margin on each side, clamped to 0 so a component narrower than 2 px gives an
    // empty area instead of a negative one.
    const float w = (float) juce::jmax (0, getWidth() - 2);
    const float h = (float) juce::jmax (0, getHeight() - 2);

    // Square of the shorter side centred in the area: a 40x20 area gives a 20x20 square whose
    // centre is the area's centre.
    auto largestSquare = [] (juce::Rectangle<float> area)
    {
        const float side = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()));
        return juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    };

    juce::Rectangle<float> sq;

    // Without a label the die fills the button; with one, a plate is drawn, the text takes the
    // part right of an h-wide square, and the die sits in that square.
    if (label.isEmpty())
    {
        sq = largestSquare ({ 1.0f, 1.0f, w, h });
    }
    else
    {
        const juce::Rectangle<float> plate (1.0f, 1.0f, w, h);
        g.setColour (down ? raised.brighter (0.15f) : highlighted ? raised.brighter (0.06f) : raised);
        g.fillRoundedRectangle (plate, 4.0f);
        g.setColour (highlighted ? sodium : line2);
        g.drawRoundedRectangle (plate, 4.0f, 1.0f);

        g.setColour (StavColours::text);
        g.setFont (StavFonts::button());
        // The text starts at x = h + 1: with w = 120 and h = 30 it spans x 31..121, leaving the
        // left 30 px for the die.
        g.drawText (sprak::tr (label), juce::Rectangle<float> (h + 1.0f, 1.0f, juce::jmax (0.0f, w - h), h),
                    juce::Justification::centred, true);

        // The die's area is inset 4 px inside the plate's 1 px margin; with w = 120 and h = 30 it
        // is a 22x22 area at (5, 5).
        sq = largestSquare ({ 5.0f, 5.0f, juce::jmax (0.0f, juce::jmin (w, h) - 8.0f), juce::jmax (0.0f, h - 8.0f) });
    }

    const float side = sq.getWidth();
    g.setColour (down ? sodium.brighter (0.2f) : highlighted ? sodium : sodiumDk);
    // Corner radius and pip radius (below) scale with the die's side, so the die looks the same at
    // any size.
    g.fillRoundedRectangle (sq, 0.22f * side);

    const float r = 0.09f * side;
    g.setColour (ground);
    auto pip = [&] (float fx, float fy)
    {
        g.fillEllipse (sq.getX() + fx * side - r, sq.getY() + fy * side - r, 2.0f * r, 2.0f * r);
    };

    // Pips build up by face: odd faces get the centre, 2 and up one diagonal, 4 and up the other
    // diagonal, 6 the middle pair. Face 5 is the centre plus four corners; face 3 the centre plus
    // one diagonal.
    if (face % 2 == 1)
        pip (0.5f, 0.5f);
    if (face >= 2)
    {
        pip (0.27f, 0.27f);
        pip (0.73f, 0.73f);
    }
    if (face >= 4)
    {
        pip (0.73f, 0.27f);
        pip (0.27f, 0.73f);
    }
    if (face == 6)
    {
        pip (0.27f, 0.5f);
        pip (0.73f, 0.5f);
    }
}

//==============================================================================
juce::MouseEvent FineSlider::scaledDrag (const juce::MouseEvent& e)
{
    // Only the step since the last event is scaled, added to a virtual pointer, so pressing or
    // releasing Shift mid-drag never makes the value jump. A 20 px move with Shift moves the
    // virtual pointer 2 px.
    const auto step = e.position - lastPointer;
    lastPointer = e.position;
    virtualPointer += e.mods.isShiftDown() ? step * fineFactor : step;
    return e.withNewPosition (virtualPointer);
}

void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    // A Ctrl/Cmd left-click opens the entry only when a handler is set; the flag then swallows
    // this click's drag and up events so the base slider never sees a gesture it did not start.
    entryClick = onTextEntry != nullptr && e.mods.isCommandDown() && e.mods.isLeftButtonDown();
    if (entryClick)
    {
        onTextEntry (0);
        return;
    }

    // Both pointers start at the press position, so the first drag step is measured from here.
    lastPointer = virtualPointer = e.position;
    juce::Slider::mouseDown (e);
}

void FineSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! entryClick)
        juce::Slider::mouseDrag (scaledDrag (e));
}

void FineSlider::mouseUp (const juce::MouseEvent& e)
{
    if (entryClick)
    {
        entryClick = false;
        return;
    }
    // The release also gets the scaled position, so the slider ends at the last dragged value and
    // not at the real pointer.
    juce::Slider::mouseUp (scaledDrag (e));
}

bool FineSlider::keyPressed (const juce::KeyPress& key)
{
    // Return opens the entry holding the current value, and a digit, sign or decimal mark typed
    // without Ctrl/Cmd opens it holding that character. Any other key, or every key when no
    // handler is set, goes to the base slider.
    if (onTextEntry != nullptr)
    {
        const auto c = key.getTextCharacter();
        if (key == juce::KeyPress::returnKey)
        {
            onTextEntry (0);
            return true;
        }
        if (! key.getModifiers().isCommandDown()
            && (juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.' || c == ','))
        {
            onTextEntry (c);
            return true;
        }
    }
    return juce::Slider::keyPressed (key);
}

//==============================================================================
// Binds a slider to a parameter of the tree; returns the new attachment or
// nullptr for an unknown ID. Double-click and alt-click return to the default.
static std::unique_ptr<juce::SliderParameterAttachment>
bindSlider (juce::Slider& slider, juce::AudioProcessorValueTreeState& tree, const juce::String& paramID)
{
    auto* param = tree.getParameter (paramID);
    // An unknown ID leaves the slider unbound and the caller's attachment null.
    if (param == nullptr)
        return nullptr;

    // The attachment is given the tree's undo manager, so slider edits go through it.
    auto a = std::make_unique<juce::SliderParameterAttachment> (*param, slider, tree.undoManager);
    // The reset value is the parameter's default mapped from the normalised 0..1 range into the
    // slider's real range.
    slider.setDoubleClickReturnValue (true, (double) param->convertFrom0to1 (param->getDefaultValue()));
    return a;
}

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The arc runs from 1.25π to 2.75π, a 270° sweep with the gap at the bottom, and stops at its
    // ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    // Resetting stays off until attach enables it for the bound parameter.
    slider.setDoubleClickReturnValue (false, 0.0);
    // The value text is drawn by Knob::paint, not by the slider, so the knob must repaint on every
    // change.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

Knob::~Knob()
{
    attachment.reset();
}

void Knob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID, const juce::String& l)
{
    // The old attachment is removed before a new one binds the same slider.
    attachment.reset();
    label = l;
    attachment = bindSlider (slider, tree, paramID);
    repaint();
}

void Knob::setOneLineText (bool oneLine)
{
    oneLineText = oneLine;
    // The strip height changes, and with it the slider's bounds.
    resized();
    repaint();
}

void Knob::resized()
{
    // The slider takes everything above the 26 or 13 px text strip, down to zero height.
    slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - getTextStrip()));
}

void Knob::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    // Name and value are measured with their own fonts so the pair is centred as one: W = 60, a 30
    // px name, the 4 px gap and a 20 px value give total = 54 and x0 = 3. A pair wider than W
    // starts at 0 and is cut on the right.
    if (oneLineText)
    {
        // "label value" on one line, centred as a whole.
        const auto name = sprak::tr (label), value = slider.getTextFromValue (slider.getValue());
        const auto cf = StavFonts::caption(), vf = StavFonts::value();
        const float gap = 4.0f;
        const float total = cf.getStringWidthFloat (name) + gap + vf.getStringWidthFloat (value);
        const float x0 = juce::jmax (0.0f, ((float) W - total) / 2.0f);
        const float y0 = (float) juce::jmax (0, H - getTextStrip());
        const float h = (float) juce::jmin (H, getTextStrip());
        const float nameRight = x0 + cf.getStringWidthFloat (name);
        g.setColour (StavFonts::captionColour (g));
        g.setFont (StavFonts::caption (g)); // as wide as cf
        g.drawText (name, juce::Rectangle<float> (x0, y0, nameRight - x0 + 1.0f, h), juce::Justification::centredLeft, false);
        g.setColour (text);
        g.setFont (vf);
        g.drawText (value, juce::Rectangle<float> (nameRight + gap, y0, (float) W - nameRight - gap, h),
                    juce::Justification::centredLeft, true);
        return;
    }

    // c is the strip height (at most 26, less if the knob is shorter) and d the label line (at
    // most 12 px). With H ≥ 26 the label is 12 px tall at H - 26 and the value fills the 14 px
    // under it.
    const int c = juce::jmin (H, 26);
    const int d = juce::jmin (c, 12);

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    g.drawText (sprak::tr (label), 0, H - c, W, d, juce::Justification::centred, true);

    g.setColour (text);
    g.setFont (StavFonts::value());
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, H - c + d, W, c - d,
                juce::Justification::centred, true);
}

//==============================================================================
Panel::Panel (KvorProcessor& p, const juce::String& t, std::function<void()> action)
    : proc (p), title (t), diceAction (std::move (action))
{
    dice.setTooltip (sprak::trU ("Slumpa den här delen"));

    // With no action the die is still a child but stays invisible, and it has no click handler.
    if (diceAction)
    {
        dice.onClick = [this]
        {
            // The face changes before the action runs, so the repaint shows the new face.
            dice.roll();
            if (diceAction)
                diceAction();
        };
        addAndMakeVisible (dice);
    }
    else
    {
        addChildComponent (dice);
    }
}

void Panel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    // Live children repaint small areas many times a second: when the area
    // lies inside the frame's corners and outline, a plain fill gives the
    // same pixels as the rounded shape at a fraction of the cost.
    if (getLocalBounds().reduced (8).contains (g.getClipBounds()))
    {
        g.fillAll (StavColours::panel);
    }
    else
    {
        g.setColour (StavColours::panel);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 6.0f);
        g.setColour (line);
        // The outline sits on half-pixel coordinates so the 1 px line falls on whole pixels.
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, W - 1), (float) juce::jmax (0, H - 1), 6.0f, 1.0f);
    }

    // Header strip: 12 px in from each side, 8 px down, at most 16 px tall.
    const juce::Rectangle<int> header (12, 8, juce::jmax (0, W - 24), juce::jmin (juce::jmax (0, H - 16), 16));
    // Repaints that do not touch the header, with 4 px to spare, skip the text.
    if (! g.clipRegionIntersects (header.expanded (4)))
        return;

    if (title.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (StavFonts::button());
        g.drawText (sprak::tr (title), header, juce::Justification::centredLeft, true);
    }

    if (info.isNotEmpty())
    {
        g.setColour (StavFonts::captionColour (g));
        g.setFont (StavFonts::caption (g));
        g.drawText (sprak::tr (info), header, juce::Justification::centredRight, true);
    }
}

//==============================================================================
BarField::BarField()
{
    // The bar draws its own value (StavLnF); without the framework's text
    // box a click starts a drag instead of an edit, and a drag moves the
    // value from where it was instead of jumping to the pointer.
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setSliderSnapsToMousePosition (false);
    slider.setColour (juce::Slider::trackColourId, sodium.withAlpha (0.35f));
    slider.setColour (juce::Slider::backgroundColourId, raised);
    slider.setColour (juce::Slider::textBoxOutlineColourId, line2);
    slider.setColour (juce::Slider::textBoxTextColourId, text);
    // Reachable with Tab for typing a number, but a click does not take the
    // keyboard: keys meant for the host stay with the host.
    slider.setWantsKeyboardFocus (true);
    slider.setMouseClickGrabsKeyboardFocus (false);
    // Ctrl-click, Return or a typed key on the slider opens the entry, seeded with that key.
    slider.onTextEntry = [this] (juce::juce_wchar c) { openEntry (c); };
    // The bar draws its own value, so the slider repaints itself on every change.
    slider.onValueChange = [this] { slider.repaint(); };
    addAndMakeVisible (slider);
}

BarField::~BarField()
{
    // The entry goes first, then the binding.
    entry.reset();
    attachment.reset();
}

void BarField::openEntry (juce::juce_wchar first)
{
    // The editor is built on the first open and then reused: closing only hides it.
    if (entry == nullptr)
    {
        entry = std::make_unique<juce::TextEditor>();
        entry->setJustification (juce::Justification::centred);
        entry->setFont (StavFonts::value());
        entry->setIndents (2, 0);
        entry->setBorder ({});
        entry->setColour (juce::TextEditor::backgroundColourId, raised);
        entry->setColour (juce::TextEditor::textColourId, text);
        entry->setColour (juce::TextEditor::highlightColourId, sodium.withAlpha (0.4f));
        entry->setColour (juce::TextEditor::highlightedTextColourId, text);
        entry->setColour (juce::CaretComponent::caretColourId, sodium);
        entry->setColour (juce::TextEditor::outlineColourId, sodium);
        entry->setColour (juce::TextEditor::focusedOutlineColourId, sodium);
        entry->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        entry->onReturnKey = [this] { if (commitEntry()) closeEntry(); };
        entry->onEscapeKey = [this] { closeEntry(); };
        entry->onFocusLost = [this]
        {
            // Closing is posted to the message thread instead of happening inside the focus
            // change, and is skipped if the BarField has been deleted by then.
            juce::Component::SafePointer<BarField> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->closeEntry(); });
        };
        addChildComponent (*entry);
    }

    entry->setBounds (slider.getBounds());
    // A typed character replaces the text; otherwise the entry shows the current value's text.
    if (first != 0)
        entry->setText (juce::String::charToString (first), false);
    else
        entry->setText (slider.getTextFromValue (slider.getValue()), false);
    entry->setVisible (true);
    // Focus is taken only when the entry is on screen; an entry opened in a hidden BarField stays
    // without focus.
    if (entry->isShowing())
        entry->grabKeyboardFocus();
    // When opened with the value, all of it is selected so typing replaces it; after a typed
    // character the caret goes to the end so typing goes on.
    if (first == 0)
        entry->selectAll();
    else
        entry->moveCaretToEnd();
}

bool BarField::commitEntry()
{
    if (entry == nullptr || ! entry->isVisible())
        return false;

    // Trimmed, and a comma becomes a point, so "1,5" reads as 1.5.
    const auto t = entry->getText().trim().replaceCharacter (',', '.');
    // Text without a digit, such as "-" or ".", is refused; Return then leaves the entry open
    // because onReturnKey closes only on true.
    if (! t.containsAnyOf ("0123456789"))
        return false;

    // Synchronous notification, so the attachment passes the value on before this returns.
    slider.setValue (slider.getValueFromText (t), juce::sendNotificationSync);
    return true;
}

void BarField::closeEntry()
{
    if (entry != nullptr && entry->isVisible())
    {
        entry->setVisible (false);
        slider.repaint();
    }
}

void BarField::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID,
                       const juce::String& l, int lw)
{
    attachment.reset();
    label = l;
    labelWidth = lw;
    attachment = bindSlider (slider, tree, paramID);
    resized();
    repaint();
}

void BarField::resized()
{
    // The bar takes everything right of the label, and an entry follows it.
    slider.setBounds (labelWidth, 0, juce::jmax (0, getWidth() - labelWidth), getHeight());
    if (entry != nullptr)
        entry->setBounds (slider.getBounds());
}

void BarField::paint (juce::Graphics& g)
{
    // No label width means no label is drawn.
    if (labelWidth <= 0)
        return;

    g.setColour (StavFonts::captionColour (g));
    g.setFont (StavFonts::caption (g));
    // The label is right-aligned and stops 4 px short of the bar.
    g.drawText (sprak::tr (label), 0, 0, juce::jmin (getWidth(), labelWidth - 4), getHeight(),
                juce::Justification::centredRight, true);
}

//==============================================================================
ChoiceRow::ChoiceRow (KvorProcessor& p, const juce::String& id, const juce::StringArray& choices, int r)
    : proc (p), paramID (id), rows (juce::jmax (1, r))
{
    for (int j = 0; j < choices.size(); ++j)
    {
        auto* b = buttons.add (new juce::TextButton (choices[j]));
        b->onClick = [this, j]
        {
            // The button's index is the value written; sync then relights the row.
            proc.setParam (paramID, (float) j);
            sync();
        };
        addAndMakeVisible (b);
    }
}

void ChoiceRow::sync()
{
    // The parameter is rounded to the nearest index; a value outside 0..n-1 lights no button.
    const int v = juce::roundToInt (proc.getParam (paramID));
    for (int k = 0; k < buttons.size(); ++k)
        buttons[k]->setToggleState (k == v, juce::dontSendNotification);
}

void ChoiceRow::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;

    // cols = ceil(n / rows): 7 choices in 2 rows give 4 columns, and the second row holds 3
    // buttons.
    const int cols = (rows + n - 1) / rows;
    // Integer division leaves any leftover pixels at the right and bottom.
    const int rh = getHeight() / rows;
    const int cw = getWidth() / cols;

    for (int j = 0; j < n; ++j)
    {
        const int row = j / cols, col = j % cols;
        // Each button is inset 2 px left and right and 1 px top and bottom in its cell, clamped to
        // 0.
        buttons[j]->setBounds (col * cw + 2, row * rh + 1, juce::jmax (0, cw - 4), juce::jmax (0, rh - 2));
    }
}
