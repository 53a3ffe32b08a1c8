#include "KvorEditor.h"
#include "../plugin/PluginProcessor.h"

KvorEditor::KvorEditor (KvorProcessor& p)
    : juce::AudioProcessorEditor (p), proc (p)
{
    setSize (1280 * 55 / 100, 864 * 55 / 100);
}

KvorEditor::~KvorEditor() = default;

void KvorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
