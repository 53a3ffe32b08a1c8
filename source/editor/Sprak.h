#pragma once

// The editor's language layer. Every text of the editor is written in
// Swedish; English comes from one fixed table of pairs at run time.

#include <juce_gui_basics/juce_gui_basics.h>
#include <string>
#include <unordered_map>

namespace sprak
{

/** One Swedish text and its English counterpart, both UTF-8. */
struct Par
{
    const char* sv;
    const char* en;
};

extern const Par kOrdlista[];
extern const int kOrdlistaSize;

/** The process-wide language flag: true = English. Starts from the system language. */
bool& lage();

/** True once the persisted choice has been loaded or the toggle clicked. */
bool& laddat();

/** Swedish text (UTF-8 bytes) to English text; built on first use. */
const std::unordered_map<std::string, const char*>& karta();

/** The text to show for the Swedish text s in the current language. */
juce::String tr (const juce::String& s);

/** tr() of a UTF-8 literal; a null pointer gives the empty string. */
juce::String trU (const char* utf8);

/** The language of the environment: true = English. */
bool systemEnglish();

/** Options of the per-user settings file "~/.config/Ostrelun/TRUMVALLA.settings". */
juce::PropertiesFile::Options settingsOptions();

/** Loads the persisted choice (or the system language) and marks the layer loaded. */
void laddaOm();

/** Flips the language, marks the layer loaded and writes the choice to the
    settings file at once. Returns the new flag (true = English). */
bool vaxla();

/** Translates the texts of root and everything below it, if English is on. */
void oversattAllt (juce::Component& root);

/** The SV | EN toggle shown in the editor's header. */
class Knapp : public juce::Button
{
public:
    explicit Knapp (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Colour aktiv, passiv, kant;
};

} // namespace sprak
