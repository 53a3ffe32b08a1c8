#pragma once

// The one component that fills the editor window, always laid out at the
// design size 1280 x 864: header with the preset browser and global actions,
// master knobs, meter, the section panels and the about overlay.

#include <juce_audio_processors/juce_audio_processors.h>
#include "Controls.h"
#include "Meter.h"
#include "panels/Panels.h"

#include <cstdint>
#include <vector>

class KvorProcessor;

class KvorContent : public juce::Component,
                    private juce::Timer
{
public:
    explicit KvorContent (KvorProcessor&);
    ~KvorContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Brings the category and preset boxes in line with the processor,
        without firing their change callbacks. */
    void refreshPresetBoxes();

    /** One tick of the 33 ms timer (public so that tests can step it). */
    void timerCallback() override;

    /** The face of the "KVOR DIVO" title in the header's logo area. */
    static juce::Font titleFont();

    /** The next scale of the scale button after the current scale s (<= 0: none yet). */
    static float nextScale (float s);

    /** The signature of the twelve modulation slots. */
    static std::uint64_t modSignature (const KvorProcessor&);

    KvorProcessor& proc;

    juce::ComboBox categoryBox, presetBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" };
    juce::TextButton kickButton, undoButton, scaleButton;
    DiceButton diceAll { "ALLT" };

    FilterPanel filter1, filter2;
    TwinPanel twin;
    GrusPanel grus;
    DubPanel dub;
    GlidPanel glid;
    RytmPanel rytm;
    RorelsePanel rorelse;
    ModPanel mod;

    ModKnob mixKnob, widthKnob, outKnob;
    Meter meter;
    AboutOverlay about;

    std::vector<std::vector<int>> byCategory;
    juce::Rectangle<int> logoArea;
    int lastPresetSerial = -1;
    std::uint64_t lastModHash = 0;
    juce::TooltipWindow tooltips { this, 600 };

private:
    void cycleScale();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvorContent)
};
