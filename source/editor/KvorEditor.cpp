#include "KvorEditor.h"
#include "KvorContent.h"
#include "../plugin/PluginProcessor.h"

KvorEditor::KvorEditor (KvorProcessor& p)
    : juce::AudioProcessorEditor (p), proc (p), toggle ("SV | EN")
{
    toggle.aktiv = StavColours::sodium;
    toggle.passiv = StavColours::muted;
    toggle.kant = StavColours::line2;
    toggle.setTooltip ("Svenska / English");
    toggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setLookAndFeel (&lnf);
    sprak::laddaOm();
    byggPanel();

    toggle.onClick = [this]
    {
        sprak::vaxla();
        // The rebuild deletes the content; run it after this click has
        // unwound, and only if the window is still open by then.
        juce::Component::SafePointer<KvorEditor> safe (this);
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* ed = safe.getComponent())
                ed->byggPanel();
        });
    };
    addAndMakeVisible (toggle);

    const juce::Rectangle<int>* area = nullptr;
    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        userArea = display->userArea;
        area = &userArea;
    }
    const float s = firstScale (proc.getUiScale(), area);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, designWidth, designHeight);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio (aspect);

    setScale (s);
}

KvorEditor::~KvorEditor()
{
    content.reset();
    setLookAndFeel (nullptr);
}

float KvorEditor::firstScale (float stored, const juce::Rectangle<int>* userArea)
{
    if (stored > 0.0f)
        return stored;
    if (userArea == nullptr)
        return 1.0f;

    const float s = juce::jmin ((float) (userArea->getWidth() - 80) / (float) designWidth,
                                (float) (userArea->getHeight() - 150) / (float) designHeight);
    return juce::jlimit (0.55f, 1.0f, s);
}

void KvorEditor::setScale (float s)
{
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

void KvorEditor::byggPanel()
{
    {
        auto old = std::move (content); // nothing can reach the old content while it dies
        old.reset();
    }

    content = std::make_unique<KvorContent> (proc);
    sprak::oversattAllt (*content);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, designWidth, designHeight);

    toggle.toFront (false);
    toggle.repaint();

    if (getWidth() >= 1)
        resized();
}

void KvorEditor::resized()
{
    if (content == nullptr)
        return;

    const float s = (float) getWidth() / (float) designWidth;
    const auto t = juce::AffineTransform::scale (s);
    content->setTransform (t);
    toggle.setTransform (t);
    toggle.setBounds (154, 14, 38, 14);
    proc.setUiScale (s);
}
