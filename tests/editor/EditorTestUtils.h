#pragma once

// Shared helpers of the editor tests.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/KvorContent.h"
#include "editor/KvorEditor.h"
#include "editor/Sprak.h"
#include "plugin/PluginProcessor.h"

#include <memory>

namespace juce
{
// The framework's own step of its Linux message loop (juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kvtest
{

/** Delivers every message that is waiting on the message thread's queue. */
inline void pumpMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

inline juce::File settingsFile()
{
    return sprak::settingsOptions().getDefaultFile();
}

/** Writes the persisted language ("en", "sv", anything else, or empty to delete the file). */
inline void persistLanguage (const juce::String& value)
{
    auto f = settingsFile();
    f.deleteFile();
    if (value.isEmpty())
        return;
    juce::PropertiesFile file (sprak::settingsOptions());
    file.setValue ("sprak", value);
    file.saveIfNeeded();
}

/** The persisted language as the settings file holds it now. */
inline juce::String persistedLanguage()
{
    juce::PropertiesFile file (sprak::settingsOptions());
    return file.getValue ("sprak");
}

/** A processor with an editor on it, in the given language ("sv" or "en"). */
struct EditorFixture : public ::testing::Test
{
    void open (const juce::String& language = "sv")
    {
        persistLanguage (language);
        editor = std::make_unique<KvorEditor> (proc);
    }

    KvorContent& content() { return *editor->getContent(); }

    /** One tick of the content's 33 ms timer. */
    void tick() { content().timerCallback(); }

    void TearDown() override { editor.reset(); }

    KvorProcessor proc;
    std::unique_ptr<KvorEditor> editor;
};

/** The content painted at its design size. */
inline juce::Image paintContent (KvorContent& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, true);
    return img;
}

/** Number of pixels whose colour differs between two images of the same size. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;
    return n;
}

} // namespace kvtest
