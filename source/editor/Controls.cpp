#include "Controls.h"
#include "JuceCompat.h"
#include "Sprak.h"
#include "StavLnF.h"
#include "../plugin/PluginProcessor.h"

using namespace StavColours;

//==============================================================================
DiceButton::DiceButton (const juce::String& l) : juce::Button ("dice"), label (l) {}

void DiceButton::roll()
{
    face = juce::Random::getSystemRandom().nextInt (6) + 1;
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) juce::jmax (0, getWidth() - 2);
    const float h = (float) juce::jmax (0, getHeight() - 2);

    auto largestSquare = [] (juce::Rectangle<float> area)
    {
        const float side = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()));
        return juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    };

    juce::Rectangle<float> sq;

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
        g.setFont (kvcompat::font (12.5f, true));
        g.drawText (sprak::tr (label), juce::Rectangle<float> (h + 1.0f, 1.0f, juce::jmax (0.0f, w - h), h),
                    juce::Justification::centred, true);

        sq = largestSquare ({ 5.0f, 5.0f, juce::jmax (0.0f, juce::jmin (w, h) - 8.0f), juce::jmax (0.0f, h - 8.0f) });
    }

    const float side = sq.getWidth();
    g.setColour (down ? sodium.brighter (0.2f) : highlighted ? sodium : sodiumDk);
    g.fillRoundedRectangle (sq, 0.22f * side);

    const float r = 0.09f * side;
    g.setColour (ground);
    auto pip = [&] (float fx, float fy)
    {
        g.fillEllipse (sq.getX() + fx * side - r, sq.getY() + fy * side - r, 2.0f * r, 2.0f * r);
    };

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
// Binds a slider to a parameter of the tree; returns the new attachment or
// nullptr for an unknown ID. Double-click and alt-click return to the default.
static std::unique_ptr<juce::SliderParameterAttachment>
bindSlider (juce::Slider& slider, juce::AudioProcessorValueTreeState& tree, const juce::String& paramID)
{
    auto* param = tree.getParameter (paramID);
    if (param == nullptr)
        return nullptr;

    auto a = std::make_unique<juce::SliderParameterAttachment> (*param, slider, tree.undoManager);
    slider.setDoubleClickReturnValue (true, (double) param->convertFrom0to1 (param->getDefaultValue()));
    return a;
}

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    slider.setDoubleClickReturnValue (false, 0.0);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

Knob::~Knob()
{
    attachment.reset();
}

void Knob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& paramID, const juce::String& l)
{
    attachment.reset();
    label = l;
    attachment = bindSlider (slider, tree, paramID);
    repaint();
}

void Knob::resized()
{
    slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 26));
}

void Knob::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int c = juce::jmin (H, 26);
    const int d = juce::jmin (c, 12);

    g.setColour (muted);
    g.setFont (kvcompat::font (9.5f));
    g.drawText (sprak::tr (label), 0, H - c, W, d, juce::Justification::centred, true);

    g.setColour (text);
    g.setFont (kvcompat::font (11.0f, true));
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, H - c + d, W, c - d,
                juce::Justification::centred, true);
}

//==============================================================================
Panel::Panel (KvorProcessor& p, const juce::String& t, std::function<void()> action)
    : proc (p), title (t), diceAction (std::move (action))
{
    dice.setTooltip (sprak::trU ("Slumpa den här delen"));

    if (diceAction)
    {
        dice.onClick = [this]
        {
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
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, W - 1), (float) juce::jmax (0, H - 1), 6.0f, 1.0f);
    }

    const juce::Rectangle<int> header (12, 8, juce::jmax (0, W - 24), juce::jmin (juce::jmax (0, H - 16), 16));
    if (! g.clipRegionIntersects (header.expanded (4)))
        return;

    if (title.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (kvcompat::font (13.0f, true));
        g.drawText (sprak::tr (title), header, juce::Justification::centredLeft, true);
    }

    if (info.isNotEmpty())
    {
        g.setColour (muted);
        g.setFont (kvcompat::font (10.0f));
        g.drawText (sprak::tr (info), header, juce::Justification::centredRight, true);
    }
}

//==============================================================================
BarField::BarField()
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::trackColourId, sodium.withAlpha (0.35f));
    slider.setColour (juce::Slider::backgroundColourId, raised);
    slider.setColour (juce::Slider::textBoxOutlineColourId, line2);
    slider.setColour (juce::Slider::textBoxTextColourId, text);
    addAndMakeVisible (slider);
}

BarField::~BarField()
{
    attachment.reset();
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
    slider.setBounds (labelWidth, 0, juce::jmax (0, getWidth() - labelWidth), getHeight());
}

void BarField::paint (juce::Graphics& g)
{
    if (labelWidth <= 0)
        return;

    g.setColour (muted);
    g.setFont (kvcompat::font (10.5f));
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
            proc.setParam (paramID, (float) j);
            sync();
        };
        addAndMakeVisible (b);
    }
}

void ChoiceRow::sync()
{
    const int v = juce::roundToInt (proc.getParam (paramID));
    for (int k = 0; k < buttons.size(); ++k)
        buttons[k]->setToggleState (k == v, juce::dontSendNotification);
}

void ChoiceRow::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;

    const int cols = (rows + n - 1) / rows;
    const int rh = getHeight() / rows;
    const int cw = getWidth() / cols;

    for (int j = 0; j < n; ++j)
    {
        const int row = j / cols, col = j % cols;
        buttons[j]->setBounds (col * cw + 2, row * rh + 1, juce::jmax (0, cw - 4), juce::jmax (0, rh - 2));
    }
}
