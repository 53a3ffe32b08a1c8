#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KvorProcessor;

// The plug-in window. Placeholder until the real editor lands.
class KvorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KvorEditor (KvorProcessor&);
    ~KvorEditor() override;

    void paint (juce::Graphics&) override;

private:
    KvorProcessor& proc;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvorEditor)
};
