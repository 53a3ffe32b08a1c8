// Entry point of the editor tests: the framework's GUI runtime lives for the
// whole run, and HOME points at a fresh temporary folder so that no test ever
// touches the real user's settings.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("kv_editor_home", "", false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
