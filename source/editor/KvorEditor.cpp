#include "KvorEditor.h"
#include "KvorContent.h"
#include "HostWindow.h"
#include "../plugin/PluginProcessor.h"

KvorEditor::KvorEditor (KvorProcessor& p)
    : juce::AudioProcessorEditor (p), proc (p), toggle ("SV | EN")
{
    // The audio thread publishes its live values only while an editor is
    // open; the meters start empty rather than with an old peak.
    proc.pubInPeak.store (0.0f);
    proc.pubOutPeak.store (0.0f);
    proc.editorsOpen.fetch_add (1);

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

    fit.setSizeLimits (minWidth, minHeight, designWidth, designHeight);
    fit.setFixedAspectRatio (aspect);
    setConstrainer (&fit);
    setResizable (true, true);

    setScale (s);
}

KvorEditor::~KvorEditor()
{
    proc.editorsOpen.fetch_sub (1);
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
    const juce::ScopedValueSetter<bool> own (ownResize, true);
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

void KvorEditor::Fit::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                   const juce::Rectangle<int>& limits, bool top, bool left,
                                   bool bottom, bool right)
{
    if (dragging)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
        return;
    }

    // The largest size of the design's aspect ratio inside the asked area,
    // within the limits; the width decides the scale, the height follows it
    // (rounded, so a height that was rounded from a scale gives that scale).
    const double s = juce::jlimit ((double) getMinimumWidth() / designWidth,
                                   (double) getMaximumWidth() / designWidth,
                                   juce::jmin ((double) bounds.getWidth() / designWidth,
                                               ((double) bounds.getHeight() + 0.5) / designHeight));
    int w = juce::jmax (getMinimumWidth(), (int) std::floor (designWidth * s + 1.0e-9));
    int h = juce::roundToInt (w / aspect);
    while (h > bounds.getHeight() && w > getMinimumWidth())
        h = juce::roundToInt (--w / aspect);
    bounds.setSize (w, juce::jmax (h, getMinimumHeight()));
}

void KvorEditor::Fit::applyBoundsToComponent (juce::Component& c, juce::Rectangle<int> bounds)
{
    const juce::ScopedValueSetter<bool> own (editor.ownResize, editor.ownResize || dragging);
    juce::ComponentBoundsConstrainer::applyBoundsToComponent (c, bounds);
}

unsigned long KvorEditor::hostedWindow() const
{
    if (proc.wrapperType != juce::AudioProcessor::wrapperType_LV2 || getParentComponent() == nullptr)
        return 0;
    if (auto* peer = getPeer())
        return (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    return 0;
}

void KvorEditor::tellHostLimits()
{
    // The host's own resize of its window lands here too; a stored scale
    // below the limits is kept as the smallest size until it changes.
    if (auto w = hostedWindow())
        hostwindow::setMinimumSize (w, juce::jmin (minWidth, getWidth()), juce::jmin (minHeight, getHeight()));
}

bool KvorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && isDragAndDropActive())
    {
        modui::cancelSourceDrag();
        if (content != nullptr)
            content->repaint();
        return true;
    }
    return false;
}

void KvorEditor::componentVisibilityChanged (juce::Component& c)
{
    if (content == nullptr || &c != &content->about)
        return;
    const bool open = c.isVisible();
    toggle.setVisible (! open);
    if (resizableCorner != nullptr)
        resizableCorner->setVisible (! open);
}

void KvorEditor::parentSizeChanged()
{
    // The window around the editor has just been given a new size, and with
    // it the framework has replaced the window's size hints: put the
    // limits back before the host reads them.
    tellHostLimits();
}

void KvorEditor::parentHierarchyChanged()
{
    tellHostLimits();
}

// Every choice box of the content: the mouse wheel steps through its items,
// and its frame follows the pointer.
static void setUpChoiceBoxes (juce::Component& c)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        box->setScrollWheelEnabled (true);
        box->setRepaintsOnMouseActivity (true);
    }
    for (auto* child : c.getChildren())
        setUpChoiceBoxes (*child);
}

void KvorEditor::byggPanel()
{
    {
        auto old = std::move (content); // nothing can reach the old content while it dies
        old.reset();
    }

    content = std::make_unique<KvorContent> (proc);
    content->about.addComponentListener (this);
    sprak::oversattAllt (*content);
    setUpChoiceBoxes (*content);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, designWidth, designHeight);

    toggle.toFront (false);
    toggle.setVisible (true);
    toggle.repaint();
    if (resizableCorner != nullptr)
        resizableCorner->setVisible (true);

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

    // A resizable host window keeps its size when the editor asks for a
    // smaller one and would stretch the editor back: when the editor changes
    // its own size, the host's window follows it.
    if (ownResize)
        if (auto w = hostedWindow())
            hostwindow::fitHostTo (w, getWidth(), getHeight());
}
