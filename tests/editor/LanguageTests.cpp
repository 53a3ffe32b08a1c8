// The language layer: lookup rules, the tree walker, the settings file and
// the SV | EN toggle of a real editor.

#include "EditorTestUtils.h"

#include <set>
#include <string>

namespace
{

/** Sets the language flags for the duration of a test and restores them. */
struct LanguageScope
{
    // Both flags are read before being overwritten; the destructor puts them back, so one test's
    // language state never leaks into the next. The destructor also runs when an ASSERT leaves the
    // test early.
    LanguageScope (bool loaded, bool english) : oldLoaded (sprak::laddat()), oldEn (sprak::lage())
    {
        sprak::laddat() = loaded;
        sprak::lage() = english;
    }
    ~LanguageScope()
    {
        sprak::laddat() = oldLoaded;
        sprak::lage() = oldEn;
    }
    bool oldLoaded, oldEn;
};

/** Sets locale variables for the duration of a test. */
struct LocaleScope
{
    // Saves and unsets LC_ALL, LC_MESSAGES and LANG, then sets LANG alone. Because the other two
    // are cleared, only the value given here decides the locale seen by the code under test.
    explicit LocaleScope (const char* lang)
    {
        for (auto* v : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            auto* old = std::getenv (v);
            // The value is copied into a std::string because the pointer from getenv may be
            // invalidated by the later setenv and unsetenv calls. The flag separates a variable
            // that was unset from one set to an empty string.
            saved.push_back ({ v, old != nullptr ? std::string (old) : std::string(), old != nullptr });
            ::unsetenv (v);
        }
        ::setenv ("LANG", lang, 1);
    }
    ~LocaleScope()
    {
        // Each variable goes back to how it was: it is set again if it existed, otherwise unset.
        for (auto& s : saved)
        {
            if (s.present)
                ::setenv (s.name, s.value.c_str(), 1);
            else
                ::unsetenv (s.name);
        }
    }
    // name points at a string literal from the list in the constructor, which lives for the whole
    // program.
    struct Saved { const char* name; std::string value; bool present; };
    std::vector<Saved> saved;
};

// The test sources hold UTF-8 literals such as "Ångra"; decoding them with fromUTF8 makes the
// comparisons work on characters, not raw bytes.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

} // namespace

// Every sv key in kOrdlista must be unique and must translate to its own en entry through trU. The
// last check pins the table at 140 pairs, so adding or removing a pair means updating that number.
TEST (Language, TableKeysAreUniqueAndEveryKeyTranslates)
{
    LanguageScope english (true, true);
    std::set<std::string> keys;
    for (int i = 0; i < sprak::kOrdlistaSize; ++i)
    {
        // insert().second is false for a key already seen; streaming the key names the offending
        // entry in the failure output.
        EXPECT_TRUE (keys.insert (sprak::kOrdlista[i].sv).second) << sprak::kOrdlista[i].sv;
        EXPECT_EQ (sprak::trU (sprak::kOrdlista[i].sv), u8 (sprak::kOrdlista[i].en)) << sprak::kOrdlista[i].sv;
    }
    EXPECT_EQ (sprak::kOrdlistaSize, 140);
}

// The cases show that a match needs the whole string, and leading and trailing spaces or newlines
// are kept around the translated core. An exact key wins over a trimmed one: "Steg " and "Steg"
// map to different texts.
TEST (Language, LookupRulesInEnglish)
{
    LanguageScope english (true, true);

    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "Rytm ", "Rhythm " },                  // a key with a trailing blank
        { " Rytm 1 ", " Rhythm 1 " },            // blanks around a key survive
        { "  ALLT ", "  ALL " },
        { "\nSPARKA\n", "\nKICK IT\n" },
        { "LFO 1", "LFO 1" },                    // no pair
        { "Skev Schakt", "Skev Schakt" },        // no word-by-word matching
        { "DUB", "DUB" },
        { "   ", "   " },
        { "Ångra", "Undo" },
        { "Fönstrets storlek. Du kan också dra i hörnet nere till höger",
          "Window size. You can also drag the bottom right corner" },
        { "Steg ", "Step " },
        { "Steg", "Steps" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sprak::tr (u8 (c.in)), u8 (c.out)) << c.in;

    // A null pointer and an empty string both give an empty String instead of a lookup.
    EXPECT_EQ (sprak::trU (nullptr), juce::String());
    EXPECT_EQ (sprak::tr ({}), juce::String());
}

// The English flag alone is not enough. With the Swedish choice, or with nothing loaded, tr
// returns its input and oversattAllt leaves a button's text untouched.
TEST (Language, SwedishOrNotLoadedLeavesTextsAlone)
{
    {
        LanguageScope swedish (true, false);
        EXPECT_EQ (sprak::tr ("ALLT"), "ALLT");
        EXPECT_EQ (sprak::tr ("Rytm "), "Rytm ");
    }
    {
        LanguageScope notLoaded (false, true);
        EXPECT_EQ (sprak::tr ("ALLT"), "ALLT");
        juce::TextButton b ("ALLT");
        sprak::oversattAllt (b);
        EXPECT_EQ (b.getButtonText(), "ALLT");
    }
}

// Only a LANG starting with the Swedish code counts as Swedish, whatever territory or modifier
// follows. Every other locale, "C" included, reports English.
TEST (Language, SystemLanguageFromTheLocale)
{
    {
        LocaleScope sv ("sv_SE.UTF-8");
        EXPECT_FALSE (sprak::systemEnglish());
    }
    {
        LocaleScope sv ("sv_FI@euro");
        EXPECT_FALSE (sprak::systemEnglish());
    }
    {
        LocaleScope en ("en_GB.UTF-8");
        EXPECT_TRUE (sprak::systemEnglish());
    }
    {
        LocaleScope de ("de_DE.UTF-8");
        EXPECT_TRUE (sprak::systemEnglish());
    }
    {
        LocaleScope c ("C");
        EXPECT_TRUE (sprak::systemEnglish());
    }
}

// The walker translates buttons, labels, tooltips and combo boxes below the
// root; a combo box keeps its selection and its parameter is not written.
TEST (Language, OversattAlltKeepsSelectionsWithoutWritingParameters)
{
    LanguageScope english (true, true);
    KvorProcessor proc;

    // Counts every parameter change the processor reports, to show that translating a combo box
    // never writes back to "route".
    struct CountingListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } listener;

    // This is set before the listener is added, so the initial write is not counted. Index 1 is
    // the second item, which has id 2 because the item ids start at 1.
    proc.setParam ("route", 1.0f); // "Parallell"
    proc.addListener (&listener);

    juce::Component root;
    juce::Component inner;
    juce::ComboBox box;
    box.addItemList (juce::StringArray { "Serie", "Parallell", "Delad" }, 1);
    box.setTextWhenNothingSelected ("Av");
    box.setTextWhenNoChoicesAvailable (u8 ("Inget B än. Tryck Spara som B eller NYTT B."));
    box.setTooltip ("Koppling");
    // The attachment writes the parameter whenever the box's selection changes. If the walker
    // re-selected an item with notification, the parameter would be written again.
    juce::ComboBoxParameterAttachment attachment (*proc.apvts.getParameter ("route"), box);
    int boxChanges = 0;
    // This counts onChange calls, which catches a re-selection made with notification.
    box.onChange = [&] { ++boxChanges; };

    juce::Label label ("l", "Resonans");
    juce::TextButton button ("FRYS");
    button.setTooltip ("Ekot fastnar och snurrar");
    // "LFO 2" has no pair in the table and must stay as it is.
    juce::TextButton unknown ("LFO 2");

    // The box and label sit one level deeper than the buttons, so the walker must recurse into
    // children of children.
    root.addAndMakeVisible (inner);
    inner.addAndMakeVisible (box);
    inner.addAndMakeVisible (label);
    root.addAndMakeVisible (button);
    root.addAndMakeVisible (unknown);

    // A precondition: the attachment has already shown the parameter value as item id 2.
    ASSERT_EQ (box.getSelectedId(), 2);
    sprak::oversattAllt (root);

    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), "Parallel");
    EXPECT_EQ (box.getItemText (0), "Series");
    EXPECT_EQ (box.getItemText (2), "Split");
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Off");
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No B yet. Press Save as B or NEW B.");
    EXPECT_EQ (box.getTooltip(), "Routing");
    EXPECT_EQ (label.getText(), "Resonance");
    EXPECT_EQ (button.getButtonText(), "FREEZE");
    EXPECT_EQ (button.getTooltip(), "The echo gets stuck and spins");
    EXPECT_EQ (unknown.getButtonText(), "LFO 2");

    // Change notifications can arrive asynchronously, so the counts are checked only after the
    // message queue is drained.
    kvtest::pumpMessages();
    EXPECT_EQ (boxChanges, 0);
    EXPECT_EQ (listener.changes, 0);
    EXPECT_FLOAT_EQ (proc.getParam ("route"), 1.0f);

    proc.removeListener (&listener);
}

// Only the exact lowercase "en" selects English. "EN" and "english" both fall back to Swedish, and
// every load marks the language as loaded.
TEST (LanguageSettings, LoadReadsTheSettingsFile)
{
    LanguageScope restore (false, false);
    LocaleScope sv ("sv_SE.UTF-8");

    struct Case { const char* stored; bool english; };
    const Case cases[] = { { "en", true }, { "sv", false }, { "EN", false }, { "english", false } };
    for (const auto& c : cases)
    {
        kvtest::persistLanguage (c.stored);
        // The loaded flag is cleared before each case, so every laddaOm starts from the unloaded
        // state.
        sprak::laddat() = false;
        sprak::laddaOm();
        EXPECT_EQ (sprak::lage(), c.english) << c.stored;
        EXPECT_TRUE (sprak::laddat());
    }

    // No file: the system language decides.
    kvtest::persistLanguage ({});
    // With the file gone, the Swedish locale gives the Swedish choice. The nested LocaleScope
    // below switches to an English locale and restores Swedish when it closes.
    sprak::laddaOm();
    EXPECT_FALSE (sprak::lage());
    {
        LocaleScope en ("en_US.UTF-8");
        sprak::laddaOm();
        EXPECT_TRUE (sprak::lage());
    }
}

// vaxla returns the new English state and writes "en" or "sv" to the settings file at once; the
// second call flips it back.
TEST (LanguageSettings, ToggleWritesTheFileAtOnce)
{
    LanguageScope restore (false, false);
    kvtest::persistLanguage ({});

    // Before anything is loaded the first click always means English.
    EXPECT_TRUE (sprak::vaxla());
    EXPECT_EQ (kvtest::persistedLanguage(), "en");
    EXPECT_TRUE (kvtest::settingsFile().existsAsFile());
    // The file lives in a fixed folder under the home directory's .config, and its content holds
    // the "sprak" key.
    EXPECT_TRUE (kvtest::settingsFile().getFullPathName().endsWith ("/.config/Ostrelun/TRUMVALLA.settings"));
    EXPECT_TRUE (kvtest::settingsFile().loadFileAsString().contains ("sprak"));

    EXPECT_FALSE (sprak::vaxla());
    EXPECT_EQ (kvtest::persistedLanguage(), "sv");
    EXPECT_FALSE (sprak::lage());
}

// deleteRecursively clears any existing settings folder, so replaceWithText can put a plain file
// at that path. Writing the settings then fails, yet vaxla still switches the language in memory
// and tr follows it. deleteFile removes the blocker for later tests.
TEST (LanguageSettings, UnwritableSettingsKeepTheChoiceForTheProcess)
{
    LanguageScope restore (true, false);
    auto dir = kvtest::settingsFile().getParentDirectory();
    dir.deleteRecursively();
    // A plain file where the folder should be: the save fails silently.
    dir.getParentDirectory().createDirectory();
    ASSERT_TRUE (dir.replaceWithText ("x"));

    EXPECT_TRUE (sprak::vaxla());
    EXPECT_TRUE (sprak::lage());
    EXPECT_EQ (sprak::tr ("ALLT"), "ALL");

    dir.deleteFile();
}

//==============================================================================
using EditorLanguage = kvtest::EditorFixture;

// The "built" property marks the first content; its absence later proves the content was replaced.
// The toggle writes the file at once, but the content stays the same object until the message loop
// runs.
TEST_F (EditorLanguage, ToggleRebuildsTheContentInEnglishAndBack)
{
    open ("sv");
    editor->setScale (0.8f);
    auto* first = editor->getContent();
    first->getProperties().set ("built", "first");
    EXPECT_EQ (first->kickButton.getButtonText(), "SPARKA");
    EXPECT_EQ (first->categoryBox.getText(), "DJ-SVEP");
    // The Swedish painting is kept to compare with the English one at the end.
    const auto swedish = kvtest::paintContent (*first);

    editor->getToggle().onClick();
    EXPECT_EQ (kvtest::persistedLanguage(), "en");
    EXPECT_EQ (editor->getContent(), first); // the rebuild waits for the message loop
    kvtest::pumpMessages();

    auto& c = content();
    // The preset and category selections (id 1, preset index 0) survive the rebuild.
    EXPECT_FALSE (c.getProperties().contains ("built")); // a new content
    EXPECT_EQ (c.kickButton.getButtonText(), "KICK IT");
    EXPECT_EQ (c.undoButton.getButtonText(), "Undo");
    EXPECT_EQ (c.categoryBox.getText(), "DJ SWEEP");
    EXPECT_EQ (c.categoryBox.getSelectedId(), 1);
    EXPECT_EQ (c.presetBox.getSelectedId(), 1);
    EXPECT_EQ (c.diceAll.getTooltip(), "Randomize a whole new state");
    // The label field still holds the Swedish key.
    EXPECT_EQ (c.diceAll.label, "ALLT"); // drawn through tr
    EXPECT_EQ (proc.getPresetIndex(), 0);

    // Same window size, and the new content carries the same scale.
    EXPECT_EQ (editor->getWidth(), 1024);
    // With the scale at 0.8, the 1280 x 864 design gives a window of 1024 x 691 (864 x 0.8 =
    // 691.2). The content keeps its design bounds and carries the scale in its transform.
    EXPECT_EQ (editor->getHeight(), 691);
    EXPECT_NEAR (c.getTransform().mat00, 0.8f, 1e-6f);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1280, 864));

    const auto english = kvtest::paintContent (c);
    // More than 100 differing pixels shows that the new texts actually reach the screen.
    EXPECT_GT (kvtest::differingPixels (swedish, english), 100);

    editor->getToggle().onClick();
    kvtest::pumpMessages();
    EXPECT_EQ (kvtest::persistedLanguage(), "sv");
    EXPECT_EQ (content().kickButton.getButtonText(), "SPARKA");
    EXPECT_EQ (content().categoryBox.getText(), "DJ-SVEP");
}

// The editor takes its language from the stored value. The uppercase "EN" is not English, so the
// second open shows Swedish; reset closes the first editor before reopening.
TEST_F (EditorLanguage, EditorOpensInThePersistedLanguage)
{
    open ("en");
    EXPECT_EQ (content().kickButton.getButtonText(), "KICK IT");
    EXPECT_EQ (content().scaleButton.getTooltip(), "Window size. You can also drag the bottom right corner");
    editor.reset();

    open ("EN");
    EXPECT_EQ (content().kickButton.getButtonText(), "SPARKA");
}

// The toggle posts the rebuild, and the editor is destroyed before the queue runs. The posted
// rebuild must find the editor gone and do nothing, while the file keeps the new choice.
TEST_F (EditorLanguage, RebuildAfterTheEditorIsGoneIsSkipped)
{
    open ("sv");
    editor->getToggle().onClick();
    editor.reset();
    kvtest::pumpMessages(); // must not touch the deleted editor
    EXPECT_EQ (kvtest::persistedLanguage(), "en");
    SUCCEED();
}

// The toggle draws the current language in the active colour.
TEST (LanguageToggle, CurrentLanguageIsDrawnActive)
{
    // The loaded flag is on and Swedish is chosen, so "SV" on the left is expected in the active
    // colour.
    LanguageScope restore (true, false);
    sprak::Knapp knapp ("SV | EN");
    knapp.aktiv = StavColours::sodium;
    knapp.passiv = StavColours::muted;
    knapp.kant = StavColours::line2;
    knapp.setSize (76, 28);

    // Repaints into a fresh transparent image on every call, so each count reflects the current
    // flags. It counts nearly opaque pixels within 8 per channel of the colour, in an inner box of
    // the left half (x 4..35) or the right half (x 40..71), rows 4..23.
    auto colouredPixels = [&] (juce::Colour colour, bool rightHalf)
    {
        juce::Image img (juce::Image::ARGB, 76, 28, true);
        {
            juce::Graphics g (img);
            knapp.paintButton (g, false, false);
        }
        int n = 0;
        for (int y = 4; y < 24; ++y)
            for (int x = rightHalf ? 40 : 4; x < (rightHalf ? 72 : 36); ++x)
            {
                const auto p = img.getPixelAt (x, y);
                if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) < 8
                    && std::abs (p.getGreen() - colour.getGreen()) < 8 && std::abs (p.getBlue() - colour.getBlue()) < 8)
                    ++n;
            }
        return n;
    };

    EXPECT_GT (colouredPixels (StavColours::sodium, false), 5); // "SV" active
    EXPECT_EQ (colouredPixels (StavColours::sodium, true), 0);
    EXPECT_GT (colouredPixels (StavColours::muted, true), 5);

    // lage is changed directly; the next paint must move the active colour to the right half.
    sprak::lage() = true;
    EXPECT_EQ (colouredPixels (StavColours::sodium, false), 0);
    EXPECT_GT (colouredPixels (StavColours::sodium, true), 5); // "EN" active

    sprak::laddat() = false; // not loaded yet: Swedish is shown as current
    EXPECT_GT (colouredPixels (StavColours::sodium, false), 5);
}
