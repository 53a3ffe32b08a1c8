#pragma once

// The input/output level meter of the header and the about overlay.

#include <juce_gui_basics/juce_gui_basics.h>

class KvorProcessor;

/** Two level bars (input, output) over a 60 dB scale, red above -1 dBFS. */
class Meter : public juce::Component
{
public:
    explicit Meter (KvorProcessor&);

    void paint (juce::Graphics&) override;

    /** The filled fraction of a bar for a linear peak level; hot is set when
        the level lies above -1 dBFS. */
    static float fillFraction (float level, bool& hot) noexcept;

    /** Repaints only when a bar would look different from the last paint. */
    void update();

    /** Where the "IN" and "UT" labels are drawn (for tests of their fit). */
    juce::Rectangle<float> inLabelArea() const;
    juce::Rectangle<float> outLabelArea() const;

private:
    KvorProcessor& proc;
    float shownIn = -1.0f, shownOut = -1.0f;
    bool hotIn = false, hotOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

/** Full-size card with the maker's story; any click hides it. */
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay (const juce::String& product, const juce::String& subtitle);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::String product;
    juce::String subtitle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
