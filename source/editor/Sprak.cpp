/*
 * Translates the editor's Swedish texts to English through one fixed table of pairs, keeps the
 * process-wide language choice and stores it in a per-user properties file. The table feeds
 * karta(), a hash map built once on first use. tr() looks a text up there and, failing that, tries
 * the trimmed text so surrounding whitespace survives. oversattAllt() walks a component tree and
 * applies tr() to buttons, labels, combo boxes and tooltips. Translation stays off until laddat()
 * is true, which only laddaOm() and vaxla() set, so one of them must run before tr() changes
 * anything; Knapp paints the SV | EN toggle from the same two flags.
 */
#include "Sprak.h"
#include "JuceCompat.h"

namespace sprak
{

// The Swedish side is the lookup key and must match the shown text byte for byte, including case,
// punctuation and spaces. Keys ending in a space, such as "Rytm " and "Steg ", match texts built
// by concatenation. Several keys may share one English text: "Återkoppling" and "Återkoppl." both
// give "Feedback".
const Par kOrdlista[] = {
    { "Byggt i ett båtvarv.", "Built in a boatyard." },
    { "På 90-talet låg Stockholms fetaste technoklubb i ett skramlande båtvarv. Den hette ",
      "In the 90s, Stockholm's phattest techno club was in a rattling boatyard. It was called " },
    { ".\n\nDär lärde jag mig hur techno ska kännas: basen som får plåten att skramla, golvet som svettas, och rytmen som hänger efter, snubblar och ändå alltid landar på ettan.\n\nNågon sa att min musik låter som ett kvorigt kalfongolv. Det tog jag som ett beröm.\n\n",
      ".\n\nThat is where I learned how techno should feel: the bass that makes the metal sheets rattle, the floor that sweats, and the rhythm that lags behind, stumbles and still always lands on the one.\n\nSomeone said my music sounds like a damp concrete floor. I took that as a compliment.\n\n" },
    { "KALFON, STAVRING och KVOR", "KALFON, STAVRING and KVOR" },
    { " är byggda i Trumvalla för att låta som det golvet.",
      " are built in the Trumvalla to sound like that floor." },
    { "Klicka för att stänga", "Click to close" },
    { "DJ-SVEP", "DJ SWEEP" },
    { "SKRIK", "SCREAM" },
    { "RYTM", "RHYTHM" },
    { "KAOS", "CHAOS" },
    { "Skev", "Skew" },
    { "Rost", "Rust" },
    { "Kanal", "Channel" },
    { "Damm", "Dust" },
    { "Puls", "Pulse" },
    { "Stege", "Ladder" },
    { "Diod", "Diode" },
    { "Skrik", "Scream" },
    { "Svep", "Sweep" },
    { "Kam", "Comb" },
    { "Vokal", "Vocal" },
    { "Serie", "Series" },
    { "Parallell", "Parallel" },
    { "Delad", "Split" },
    { "Före", "Pre" },
    { "Slinga", "Loop" },
    { "Efter", "Post" },
    { "Varm", "Warm" },
    { "Hård", "Hard" },
    { "Vik", "Fold" },
    { "Bit", "Slice" },
    { "Sinus", "Sine" },
    { "Triangel", "Triangle" },
    { "Såg", "Saw" },
    { "Fyrkant", "Square" },
    { "Mjuk", "Smooth" },
    { "1 takt", "1 bar" },
    { "2 takter", "2 bars" },
    { "4 takter", "4 bars" },
    { "8 takter", "8 bars" },
    { "Rytm 1", "Rhythm 1" },
    { "Rytm 2", "Rhythm 2" },
    { "Rytm 3", "Rhythm 3" },
    { "Följare", "Follower" },
    { "Steg", "Steps" },
    { "Slump", "Random" },
    { "Cutoff båda", "Cutoff both" },
    { "Resonans 1", "Resonance 1" },
    { "Resonans 2", "Resonance 2" },
    { "Morf 1", "Morph 1" },
    { "Morf 2", "Morph 2" },
    { "Återkoppling", "Feedback" },
    { "Grus", "Grit" },
    { "Volym", "Volume" },
    { "Panorering", "Pan" },
    { "Bredd", "Width" },
    { "24 dB till 12 dB", "24 dB to 12 dB" },
    { "mer sur, mindre bas", "more sour, less bass" },
    { "lowpass till bandpass", "lowpass to bandpass" },
    { "positiv till ihålig", "positive to hollow" },
    { "hur mycket ring", "how much ring" },
    { "Dra till en ratt för att modulera den", "Drag onto a knob to modulate it" },
    { "Slumpa den här delen", "Randomize this section" },
    { "På", "On" },
    { "Resonans", "Resonance" },
    { "Morf", "Morph" },
    { "Morf: ", "Morph: " },
    { "BAS-LÅS", "BASS LOCK" },
    { "Släpp en källa här för båda cutoff", "Drop a source here for both cutoffs" },
    { "TVILLING", "TWIN" },
    { "Återkoppl.", "Feedback" },
    { "Bas-lås", "Bass lock" },
    { "Delning", "Split" },
    { "Matar tillbaka filtren i sig själva, som en Sherman",
      "Feeds the filters back into themselves, like a Sherman" },
    { "Allt under den här frekvensen går förbi KVOR, så kick och sub står kvar",
      "Everything below this frequency bypasses KVOR, so kick and sub stay put" },
    { "GRUS", "GRIT" },
    { "PLATS", "PLACE" },
    { "TYP", "TYPE" },
    { "DUBKAMMARE", "DUB CHAMBER" },
    { "Ton", "Pitch" },
    { "FRYS", "FREEZE" },
    { "Ekot fastnar och snurrar", "The echo gets stuck and spins" },
    { "Ekot går tillbaka genom filtren, som i dubtechno",
      "The echo goes back through the filters, like in dub techno" },
    { "DJUP", "DEPTH" },
    { "GLID", "GLIDE" },
    { "Slumpa ett nytt B-läge", "Randomize a new B state" },
    { "NYTT B", "NEW B" },
    { "X glider A till B · Y är djup", "X glides A to B · Y is depth" },
    { "Spara som B", "Save as B" },
    { "Byt A och B", "Swap A and B" },
    { "Sparar rattarna som B. Skruva sedan fram ett A och glid mellan dem",
      "Saves the knobs as B. Then dial in an A and glide between them" },
    { "B är sparat. Dra i plattan.", "B is saved. Drag the pad." },
    { "Inget B än. Tryck Spara som B eller NYTT B.", "No B yet. Press Save as B or NEW B." },
    { "Ny magi: slumpar magi och rotation", "New magic: randomizes magic and rotation" },
    { "MAGI", "MAGIC" },
    { "Mönstret roterar och byter slag olika i varje takt",
      "The pattern rotates and changes hits differently in every bar" },
    { "slag i mönstret", "hits in the pattern" },
    { "Slag", "Hits" },
    { "Takt", "Rate" },
    { "RÖRELSE", "MOVEMENT" },
    { "Synk", "Sync" },
    { "Längd", "Length" },
    { "Glid", "Glide" },
    { "KVOR känner av kicken själv. Dra Kick till Volym med minus för pump",
      "KVOR detects the kick by itself. Drag Kick to Volume with minus for pump" },
    { "MOD-MATRIS", "MOD MATRIX" },
    { "Rensa", "Clear" },
    { "UT", "OUT" },
    { "Slumpa ett helt nytt läge", "Randomize a whole new state" },
    { "ALLT", "ALL" },
    { "SPARKA: ny rörelse, rytm och modulation, men samma filter och grus",
      "KICK IT: new movement, rhythm and modulation, but the same filters and grit" },
    { "Ångra", "Undo" },
    { "Fönstrets storlek. Du kan också dra i hörnet nere till höger",
      "Window size. You can also drag the bottom right corner" },
    { "Ut", "Out" },
    { "Slumpat", "Random" },
    { "TRUMVALLA  ·  FILTERMASKIN", "TRUMVALLA  ·  FILTER MACHINE" },
    { "KATEGORI", "CATEGORY" },
    { "SPARKA", "KICK IT" },
    { "Filtermaskin · 300 presets", "Filter machine · 300 presets" },
    { "Av", "Off" },
    { "på", "on" },
    { "Koppling", "Routing" },
    { "Delningsfrekvens", "Split frequency" },
    { "Grus-plats", "Grit place" },
    { "Grus-typ", "Grit type" },
    { "Dub-tid", "Dub time" },
    { "Dub-ton", "Dub tone" },
    { "Frys", "Freeze" },
    { "Rytm ", "Rhythm " },
    { "Magi", "Magic" },
    { "Kick-decay", "Kick decay" },
    { "Följare attack", "Follower attack" },
    { "Följare release", "Follower release" },
    { "Steg ", "Step " },
    { "Steg längd", "Step length" },
    { "Steg takt", "Step rate" },
    { "Steg glid", "Step glide" },
    { "källa", "source" },
    { "mål", "target" },
    { "mängd", "amount" },
    { "Slumpat ", "Random " },
};

// The count is taken from the array size, so adding a pair needs no other edit.
const int kOrdlistaSize = (int) (sizeof (kOrdlista) / sizeof (kOrdlista[0]));

bool systemEnglish()
{
    // The user language is checked first: a Swedish user language means Swedish even when the
    // display language is English. English is chosen only when neither begins with "sv", ignoring
    // case.
    if (kvcompat::userLanguage().startsWithIgnoreCase ("sv"))
        return false;
    return ! kvcompat::displayLanguage().startsWithIgnoreCase ("sv");
}

bool& lage()
{
    // A function-local static, so the system language is read once, on the first call. The
    // returned reference lets laddaOm() and vaxla() overwrite the flag.
    static bool en = systemEnglish();
    return en;
}

bool& laddat()
{
    // Starts false, so tr(), oversattAllt() and Knapp treat the layer as Swedish until laddaOm()
    // or vaxla() sets it.
    static bool l = false;
    return l;
}

const std::unordered_map<std::string, const char*>& karta()
{
    // The map is filled once by an immediately invoked lambda. Its values point into the table's
    // string literals, which have static storage, so no text is copied.
    static const std::unordered_map<std::string, const char*> map = []
    {
        std::unordered_map<std::string, const char*> m;
        m.reserve ((size_t) kOrdlistaSize * 2);
        for (int i = 0; i < kOrdlistaSize; ++i)
            m.emplace (kOrdlista[i].sv, kOrdlista[i].en); // the first pair of a key wins
        return m;
    }();
    return map;
}

static const char* lookUp (const juce::String& s)
{
    const auto& m = karta();
    // The key is built from the raw UTF-8 bytes of s, the same encoding the table's literals use;
    // an absent key gives nullptr.
    auto it = m.find (std::string (s.toRawUTF8()));
    return it != m.end() ? it->second : nullptr;
}

juce::String tr (const juce::String& s)
{
    // Swedish, an unloaded layer or an empty text all return s unchanged, because the shown texts
    // are already Swedish.
    if (! laddat() || ! lage() || s.isEmpty())
        return s;

    if (auto* en = lookUp (s))
        return juce::String::fromUTF8 (en);

    auto t = s.trim();
    // If trimming changed nothing, the exact lookup above has already failed, so there is nothing
    // left to try.
    if (t.isEmpty() || t == s)
        return s;

    auto* en = lookUp (t);
    if (en == nullptr)
        return s;

    auto o = s.indexOf (t);
    // indexOf finds where the trimmed core starts, and the text before and after it is kept. For
    // example, "  Av\n" trims to "Av", o is 2, and the result is "  Off\n".
    return s.substring (0, o) + juce::String::fromUTF8 (en) + s.substring (o + t.length());
}

juce::String trU (const char* utf8)
{
    // A null pointer gives an empty string; a non-null one is decoded as UTF-8 before translation.
    if (utf8 == nullptr)
        return {};
    return tr (juce::String::fromUTF8 (utf8));
}

juce::PropertiesFile::Options settingsOptions()
{
    // A per-user XML file. A setValue without an explicit save is written 3000 ms later. Key names
    // are case-sensitive, so "sprak" must match exactly.
    juce::PropertiesFile::Options o;
    o.applicationName = "TRUMVALLA";
    o.folderName = ".config/Ostrelun";
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = 3000;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.processLock = nullptr;
    return o;
}

void laddaOm()
{
    juce::String value;
    {
        // The file object lives only inside this block, so it is released before the flags change.
        juce::PropertiesFile file (settingsOptions());
        value = file.getValue ("sprak");
    }

    // A missing or empty stored value falls back to the system language. Any stored value other
    // than "en", such as "sv", means Swedish.
    const bool en = value.isNotEmpty() ? value == "en" : systemEnglish();
    lage() = en; // lage() runs its one-time initialisation before the store
    laddat() = true;
}

bool vaxla()
{
    // The first toggle before any load goes to English whatever lage() holds, because an unloaded
    // layer displays Swedish. After that, each call flips the flag.
    const bool en = laddat() ? ! lage() : true;
    lage() = en;
    laddat() = true;

    juce::PropertiesFile file (settingsOptions());
    file.setValue ("sprak", en ? "en" : "sv");
    // Saved at once rather than after the 3000 ms delay, because the file object ends with this
    // function.
    file.saveIfNeeded();
    return en;
}

void oversattAllt (juce::Component& c)
{
    // Only Swedish-to-English is done here. Switching back to Swedish leaves already translated
    // texts in English.
    if (! laddat() || ! lage())
        return;

    // The casts are independent, so a component matching several of them, such as a button that is
    // also a tooltip client, gets each of its texts translated.
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        b->setButtonText (tr (b->getButtonText()));

    if (auto* l = dynamic_cast<juce::Label*> (&c))
        l->setText (tr (l->getText()), juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        // Items are renamed through their ids, so ids and the selection stay the same.
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), tr (box->getItemText (i)));

        box->setTextWhenNothingSelected (tr (box->getTextWhenNothingSelected()));
        box->setTextWhenNoChoicesAvailable (tr (box->getTextWhenNoChoicesAvailable()));
        // The shown text is set with dontSendNotification, so translating does not fire the box's
        // change listeners.
        box->setText (tr (box->getText()), juce::dontSendNotification);
    }

    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
        tip->setTooltip (tr (tip->getTooltip()));

    // Depth-first over the children present at the time of the call; components added later need
    // another call.
    for (auto* child : c.getChildren())
        oversattAllt (*child);
}

Knapp::Knapp (const juce::String& name) : juce::Button (name) {}

void Knapp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The width and height are one less than the bounds and the outline is offset by 0.5, so a
    // one-pixel line sits on pixel centres. jmax keeps a zero-sized button from giving a negative
    // size.
    const float w = (float) juce::jmax (0, getWidth() - 1);
    const float h = (float) juce::jmax (0, getHeight() - 1);

    g.setColour (highlighted ? aktiv.withAlpha (0.7f) : kant);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 3.0f, 1.0f);

    // The font is 72 % of the height, capped at 11. For example, h = 14 gives 10.08.
    g.setFont (kvcompat::font (juce::jmin (h * 0.72f, 11.0f), true));

    // An unloaded layer counts as Swedish, as in tr(). The current language's half is drawn in
    // aktiv and the other half in passiv.
    const bool english = laddat() && lage();
    const juce::Rectangle<float> left (0.5f, 0.5f, juce::jmax (0.0f, w * 0.5f), h);
    const juce::Rectangle<float> right (w * 0.5f + 0.5f, 0.5f, juce::jmax (0.0f, w * 0.5f), h);

    g.setColour (english ? passiv : aktiv);
    g.drawText ("SV", left, juce::Justification::centred, false);
    g.setColour (english ? aktiv : passiv);
    g.drawText ("EN", right, juce::Justification::centred, false);
}

} // namespace sprak
