// Writes the state fuzzer's seed chunks into the given directory: a new
// instance, one after loading a factory preset, one after storing and dicing
// B. Run again when the chunk's content changes (the seeds stay valid either way).

#include "plugin/PluginProcessor.h"
#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto write = [&dir] (KvorProcessor& p, const char* name)
    {
        juce::MemoryBlock m;
        p.getStateInformation (m);
        return dir.getChildFile (name).replaceWithData (m.getData(), m.getSize());
    };

    KvorProcessor fresh;
    KvorProcessor preset;
    preset.applyFactory (137);
    preset.setUiScale (0.8f);
    KvorProcessor withB;
    withB.applyFactory (42);
    withB.storeB();
    withB.diceB();
    withB.setParam ("glid", 0.4f);

    const bool ok = write (fresh, "new-instance.chunk") && write (preset, "after-preset.chunk") && write (withB, "after-store-b.chunk");
    return ok ? 0 : 1;
}
