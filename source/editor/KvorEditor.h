#pragma once

// The plug-in window. It holds one KvorContent laid out at the design size
// 1280 x 864 and scales it as a whole to the window's size.

#include <juce_audio_processors/juce_audio_processors.h>
#include "Sprak.h"
#include "StavLnF.h"

#include <memory>

class KvorProcessor;
class KvorContent;

class KvorEditor : public juce::AudioProcessorEditor,
                   public juce::DragAndDropContainer,
                   private juce::ComponentListener
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 864;
    static constexpr int minWidth = 704;   // design size x 0.55, rounded down
    static constexpr int minHeight = 475;
    static constexpr double aspect = 1280.0 / 864.0;

    explicit KvorEditor (KvorProcessor&);
    ~KvorEditor() override;

    /** Throws the content away and builds it again in the current language. */
    void byggPanel();

    void resized() override;
    /** Escape during a modulation drag cancels the drag. */
    bool keyPressed (const juce::KeyPress&) override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;

    /** The scale a window opens at: a stored scale (> 0) as it is, else the
        largest that fits the display's user area with room for the host,
        limited to 0.55..1.0; 1.0 without a known display. */
    static float firstScale (float storedScale, const juce::Rectangle<int>* userArea);

    /** Sets the window size for a scale of the design size. */
    void setScale (float s);

    KvorContent* getContent() const noexcept { return content.get(); }
    sprak::Knapp& getToggle() noexcept       { return toggle; }

    /** The size limits and aspect ratio. A size asked for by the host (or
        any other caller of setBoundsConstrained) is fitted inside the asked
        area at the fixed aspect ratio, keeping the top left corner, so the
        editor never reaches outside the window it is given. A drag of the
        corner resizer keeps the usual corner behaviour. */
    struct Fit : juce::ComponentBoundsConstrainer
    {
        explicit Fit (KvorEditor& e) : editor (e) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool top, bool left,
                          bool bottom, bool right) override;
        void resizeStart() override { dragging = true; }
        void resizeEnd() override   { dragging = false; }
        void applyBoundsToComponent (juce::Component&, juce::Rectangle<int>) override;

        KvorEditor& editor;
        bool dragging = false;
    };

private:
    /** The editor's native window when it sits in an LV2 host's window, else 0. */
    unsigned long hostedWindow() const;
    /** The about overlay covers everything: the toggle and the corner hide under it. */
    void componentVisibilityChanged (juce::Component&) override;
    void tellHostLimits();

    KvorProcessor& proc;
    Fit fit { *this };
    bool ownResize = false;   // the editor is changing its own size
    StavLnF lnf;
    std::unique_ptr<KvorContent> content;
    sprak::Knapp toggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvorEditor)
};
