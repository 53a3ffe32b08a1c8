// kvor-lv2meta: writes the LV2 description of KVOR Divo into a built bundle.
//
//   kvor-lv2meta <bundle dir> <binary file name>
//
// It builds the real processor and describes what it finds: the plug-in and
// its ports (manifest.ttl, dsp.ttl), the editor (ui.ttl) and the 300 factory
// presets as host presets in six banks (presets/*.ttl), each preset holding the
// state chunk the processor saves after loading that preset. It runs after
// the framework's own description step and replaces its files, so the
// parameters, units and presets can never drift from the processor.
//
// What hosts and saved projects rely on stays fixed: the plug-in URI, every
// parameter URI (<plug-in URI>:<parameter ID>), the port indices and symbols
// the framework's LV2 client uses at run time, the UI URI and the state
// property in which the client keeps the chunk.

#include "plugin/PluginProcessor.h"
#include "plugin/Parameters.h"
#include "model/Factory.h"
#include "editor/Sprak.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>

#ifndef JucePlugin_LV2URI
 #error "JucePlugin_LV2URI must name the plug-in's URI"
#endif

namespace
{

const juce::String kUri { JucePlugin_LV2URI };
const juce::String kUiUri = kUri + ":UI";
const juce::String kStateUri = kUri + ":StateString";   // where the LV2 client keeps the chunk

const char* const kDescription =
    "A stereo filter machine for techno. Two filter voices of seven characters (ladder, diode, "
    "screaming and sweepable state-variable filters, comb, vowel, ring modulator) in four routings, "
    "with bass lock, feedback, a grit shaper in three places, a tempo-synced dub echo with freeze, "
    "stereo width, dry/wet mix and a soft output limiter. Two LFOs, three Euclidean rhythm "
    "generators, a kick detector, an envelope follower, a sixteen-step sequencer and a random "
    "source move it through a twelve-slot modulation matrix. 300 factory presets in six "
    "categories, dice, undo and an A/B glide pad; Swedish or English editor.";

const char* const kMaintainer = "ostrelun";
const char* const kHomepage = "https://ostrelun.se/";
const char* const kLicense = "http://spdx.org/licenses/GPL-3.0-or-later";

//==============================================================================
// Turtle text

juce::String quoted (const juce::String& s)
{
    juce::String out ("\"");
    for (auto c : s)
    {
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:   out << juce::String::charToString (c); break;
        }
    }
    return out + "\"";
}

/** A Turtle decimal or double for a float, exact enough to give back the same float. */
juce::String number (float v)
{
    char buf[64];
    std::snprintf (buf, sizeof (buf), "%.9g", (double) v);
    juce::String s (buf);
    if (! s.containsAnyOf (".en"))
        s << ".0";
    return s;
}

juce::String integer (float v) { return juce::String (juce::roundToInt (v)); }

//==============================================================================
// The parameters as hosts see them

enum class Kind { Switch, Choice, Integer, Float };

struct ParamInfo
{
    const juce::RangedAudioParameter* param;
    Kind kind;
    const char* unit;   // a units: name, or nullptr
};

/** The unit kind of each float parameter, by the value text it shows. The
    plain values of the percent kinds are fractions (0.5 shows "50 %") and the
    decibel kind is a linear gain (1 shows "0.0 dB"): hosts would read units:pc
    and units:db as percent and decibel values, so these are coefficients. */
const char* unitOf (const juce::RangedAudioParameter& p)
{
    const auto text = p.getText (p.getDefaultValue(), 64).trim();
    const auto max = p.getText (1.0f, 64).trim();
    if (text.endsWith (" Hz") || text.endsWith (" kHz") || max.endsWith (" Hz") || max.endsWith (" kHz"))
        return "hz";
    if (text.endsWith (" ms") || text.endsWith (" s") || max.endsWith (" s") || max.endsWith (" ms"))
        return "ms";
    if (text.endsWith ("%") || text.endsWith ("dB") || text == "-inf")
        return "coef";
    return nullptr;
}

ParamInfo describe (const juce::RangedAudioParameter& p)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return { &p, Kind::Switch, nullptr };
    if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        return { &p, Kind::Choice, nullptr };

    const auto& range = p.getNormalisableRange();
    if (range.interval == 1.0f && range.start == std::floor (range.start))
        return { &p, Kind::Integer, unitOf (p) };
    return { &p, Kind::Float, unitOf (p) };
}

float plainDefault (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getDefaultValue()); }

//==============================================================================
// Files

bool writeFile (const juce::File& f, const juce::String& text)
{
    if (! f.replaceWithText (text, false, false, "\n"))
    {
        std::cerr << "kvor-lv2meta: cannot write " << f.getFullPathName() << "\n";
        return false;
    }
    return true;
}

const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";

juce::String header()
{
    return juce::String ("# Written by kvor-lv2meta from the KVOR Divo processor. Do not edit.\n\n")
         + kPrefixes + "@prefix plug:  <" + kUri + ":> .\n\n";
}

//==============================================================================
// Presets

struct Preset
{
    juce::String uri, label, bankUri, stateText, file;
};

juce::String englishCategory (int c)
{
    const auto* sv = kv::catName (c);
    const auto& map = sprak::karta();
    const auto it = map.find (sv);
    return juce::String::fromUTF8 (it != map.end() ? it->second : sv);
}

juce::String bankUri (int c) { return kUri + ":bank" + juce::String (c + 1); }

juce::String presetUri (int index) { return kUri + ":preset" + juce::String (index + 1).paddedLeft ('0', 3); }

/** The file of one preset, relative to the bundle. Each preset has its own
    small file: hosts load a preset's file whenever they read the preset. */
juce::String presetFile (int index) { return "presets/preset" + juce::String (index + 1).paddedLeft ('0', 3) + ".ttl"; }

/** The state chunk of factory preset index, as the processor saves it after
    loading the preset, without the editor's scale (a preset does not set it). */
juce::String presetState (KvorProcessor& proc, int index)
{
    proc.applyFactory (index);
    juce::MemoryBlock chunk;
    proc.getStateInformation (chunk);

    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    jassert (xml != nullptr);
    xml->removeAttribute ("uiScale");
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped.toBase64Encoding();
}

std::vector<Preset> makePresets (KvorProcessor& proc)
{
    std::vector<Preset> out;
    const auto& list = kv::factoryList();
    std::vector<int> numberInCategory (kv::kNumCategories, 0);
    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& e = list[(size_t) i];
        const int number = ++numberInCategory[(size_t) e.cat];
        out.push_back ({ presetUri (i),
                         englishCategory (e.cat) + " / " + juce::String (number).paddedLeft ('0', 2) + " "
                             + juce::String::fromUTF8 (e.entryName),
                         bankUri (e.cat),
                         presetState (proc, i),
                         presetFile (i) });
    }
    return out;
}

//==============================================================================

juce::String manifestTtl (const juce::String& binary, const std::vector<Preset>& presets)
{
    juce::String s = header();
    s << "<" << kUri << ">\n"
         "\ta lv2:Plugin ;\n"
         "\tlv2:binary <" << binary << "> ;\n"
         "\trdfs:seeAlso <dsp.ttl> .\n\n"
         "<" << kUiUri << ">\n"
         "\ta ui:X11UI ;\n"
         "\tlv2:binary <" << binary << "> ;\n"
         "\trdfs:seeAlso <ui.ttl> .\n\n";

    for (int c = 0; c < kv::kNumCategories; ++c)
        s << "<" << bankUri (c) << ">\n"
             "\ta pset:Bank ;\n"
             "\trdfs:label " << quoted (englishCategory (c)) << " .\n\n";

    for (const auto& p : presets)
        s << "<" << p.uri << ">\n"
             "\ta pset:Preset ;\n"
             "\tlv2:appliesTo <" << kUri << "> ;\n"
             "\trdfs:label " << quoted (p.label) << " ;\n"
             "\tpset:bank <" << p.bankUri << "> ;\n"
             "\trdfs:seeAlso <" << p.file << "> .\n\n";
    return s;
}

juce::String presetTtl (const Preset& p)
{
    juce::String s = header();
    s << "<" << p.uri << ">\n"
         "\ta pset:Preset ;\n"
         "\tlv2:appliesTo <" << kUri << "> ;\n"
         "\trdfs:label " << quoted (p.label) << " ;\n"
         "\tpset:bank <" << p.bankUri << "> ;\n"
         "\tstate:state [\n"
         "\t\t<" << kStateUri << "> " << quoted (p.stateText) << "\n"
         "\t] .\n";
    return s;
}

juce::String parameterTtl (const ParamInfo& info)
{
    const auto& p = *info.param;
    const auto& range = p.getNormalisableRange();
    const bool whole = info.kind != Kind::Float;
    const auto value = [whole] (float v) { return whole ? integer (v) : number (v); };

    juce::String s;
    s << "plug:" << p.paramID << "\n"
         "\ta lv2:Parameter ;\n"
         "\trdfs:label " << quoted (p.getName (1024)) << " ;\n";

    switch (info.kind)
    {
        case Kind::Switch:  s << "\trdfs:range atom:Bool ;\n"; break;
        case Kind::Choice:
        case Kind::Integer: s << "\trdfs:range atom:Int ;\n"; break;
        case Kind::Float:   s << "\trdfs:range atom:Float ;\n"; break;
    }

    s << "\tlv2:default " << value (plainDefault (p)) << " ;\n"
         "\tlv2:minimum " << value (range.start) << " ;\n"
         "\tlv2:maximum " << value (range.end);

    if (info.unit != nullptr)
        s << " ;\n\tunits:unit units:" << info.unit;

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        s << " ;\n\tlv2:scalePoint ";
        for (int i = 0; i < choice->choices.size(); ++i)
            s << (i > 0 ? " , " : "") << "[\n"
                 "\t\trdfs:label " << quoted (choice->choices[i]) << " ;\n"
                 "\t\trdf:value " << i << "\n"
                 "\t]";
    }
    s << " .\n\n";
    return s;
}

juce::String dspTtl (KvorProcessor& proc, const std::vector<ParamInfo>& infos)
{
    juce::String s = header();

    for (const auto& info : infos)
        s << parameterTtl (info);

    // The property under which the LV2 client keeps the state (used by the presets).
    s << "plug:StateString\n"
         "\ta rdf:Property , owl:DatatypeProperty ;\n"
         "\trdfs:label \"state\" ;\n"
         "\trdfs:comment \"The plug-in's whole state: its binary state chunk in the framework's base-64 text.\" .\n\n";

    for (const bool isInput : { true, false })
        if (auto* bus = proc.getBus (isInput, 0))
            s << "plug:" << (isInput ? "input_group_1" : "output_group_1") << "\n"
                 "\ta " << (isInput ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
                 "\tlv2:name " << quoted (bus->getName()) << " ;\n"
                 "\tlv2:symbol " << quoted (isInput ? "input_group_1" : "output_group_1") << " .\n\n";

    const auto& version = juce::String (JucePlugin_VersionString);
    const auto parts = juce::StringArray::fromTokens (version, ".", "");

    s << "<" << kUri << ">\n"
         "\ta lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n"
         "\tui:ui <" << kUiUri << "> ;\n"
         "\tdoap:name " << quoted (proc.getName()) << " ;\n"
         "\tdoap:description " << quoted (kDescription) << " ;\n"
         "\tdoap:license <" << kLicense << "> ;\n"
         "\tdoap:homepage <" << kHomepage << "> ;\n"
         "\tlv2:minorVersion " << parts[1].getIntValue() << " ;\n"
         "\tlv2:microVersion " << parts[2].getIntValue() << " ;\n"
         "\tdoap:maintainer [\n"
         "\t\ta foaf:Person ;\n"
         "\t\tfoaf:name " << quoted (kMaintainer) << " ;\n"
         "\t\tfoaf:homepage <" << kHomepage << ">\n"
         "\t] ;\n"
         "\tdoap:release [\n"
         "\t\ta doap:Version ;\n"
         "\t\tdoap:revision " << quoted (version) << "\n"
         "\t] ;\n"
         "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
         "\tlv2:extensionData state:interface ;\n"
         "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
         "\topts:supportedOption bufs:maxBlockLength ;\n"
         "\tpg:mainInput plug:input_group_1 ;\n"
         "\tpg:mainOutput plug:output_group_1 ;\n";

    for (const auto* which : { "writable", "readable" })
    {
        s << "\tpatch:" << which;
        for (size_t i = 0; i < infos.size(); ++i)
            s << (i > 0 ? " ," : "") << "\n\t\tplug:" << infos[i].param->paramID;
        s << " ;\n";
    }

    // Ports, in the order and with the symbols of the LV2 client: the audio
    // inputs, the audio outputs, then the event input and output, latency,
    // free-wheeling and enabled.
    const int numIn = proc.getTotalNumInputChannels();
    const int numOut = proc.getTotalNumOutputChannels();
    int index = 0;
    s << "\tlv2:port ";

    const auto designation = [] (juce::AudioChannelSet::ChannelType t) -> juce::String
    {
        if (t == juce::AudioChannelSet::left)   return "pg:left";
        if (t == juce::AudioChannelSet::right)  return "pg:right";
        if (t == juce::AudioChannelSet::centre) return "pg:center";
        return {};
    };

    for (const bool isInput : { true, false })
    {
        auto* bus = proc.getBus (isInput, 0);
        const int n = isInput ? numIn : numOut;
        for (int ch = 0; ch < n; ++ch)
        {
            s << (index > 0 ? " , " : "") << "[\n"
                 "\t\ta " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
                 "\t\tlv2:index " << index << " ;\n"
                 "\t\tlv2:symbol " << quoted ((isInput ? "audio_in_" : "audio_out_") + juce::String (ch + 1)) << " ;\n"
                 "\t\tlv2:name " << quoted ((isInput ? "Audio In " : "Audio Out ") + juce::String (ch + 1)) << " ;\n"
                 "\t\tpg:group plug:" << (isInput ? "input_group_1" : "output_group_1");
            const auto d = bus != nullptr ? designation (bus->getCurrentLayout().getTypeOfChannel (ch)) : juce::String();
            if (d.isNotEmpty())
                s << " ;\n\t\tlv2:designation " << d;
            s << "\n\t]";
            ++index;
        }
    }

    // Room for every parameter in one go, plus the sequence header and the rest.
    const int atomSize = proc.getParameters().size() * 72 + 8192;
    const int seqInIndex = index, seqOutIndex = index + 1, latencyIndex = index + 2,
              freeWheelingIndex = index + 3, enabledIndex = index + 4;

    s << " , [\n"
         "\t\ta lv2:InputPort , atom:AtomPort ;\n"
         "\t\trsz:minimumSize " << atomSize << " ;\n"
         "\t\tatom:bufferType atom:Sequence ;\n"
         "\t\tatom:supports patch:Message , time:Position ;\n"
         "\t\tlv2:designation lv2:control ;\n"
         "\t\tlv2:index " << seqInIndex << " ;\n"
         "\t\tlv2:symbol \"in\" ;\n"
         "\t\tlv2:name \"In\"\n"
         "\t] , [\n"
         "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
         "\t\trsz:minimumSize " << atomSize << " ;\n"
         "\t\tatom:bufferType atom:Sequence ;\n"
         "\t\tatom:supports patch:Message ;\n"
         "\t\tlv2:designation lv2:control ;\n"
         "\t\tlv2:index " << seqOutIndex << " ;\n"
         "\t\tlv2:symbol \"out\" ;\n"
         "\t\tlv2:name \"Out\"\n"
         "\t] , [\n"
         "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
         "\t\tlv2:designation lv2:latency ;\n"
         "\t\tlv2:index " << latencyIndex << " ;\n"
         "\t\tlv2:symbol \"latency\" ;\n"
         "\t\tlv2:name \"Latency\" ;\n"
         "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
         "\t\tunits:unit units:frame\n"
         "\t] , [\n"
         "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         "\t\tlv2:designation lv2:freeWheeling ;\n"
         "\t\tlv2:index " << freeWheelingIndex << " ;\n"
         "\t\tlv2:symbol \"freeWheeling\" ;\n"
         "\t\tlv2:name \"Free Wheeling\" ;\n"
         "\t\tlv2:default 0 ;\n"
         "\t\tlv2:minimum 0 ;\n"
         "\t\tlv2:maximum 1 ;\n"
         "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
         "\t] , [\n"
         "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         "\t\tlv2:designation lv2:enabled ;\n"
         "\t\tlv2:index " << enabledIndex << " ;\n"
         "\t\tlv2:symbol \"enabled\" ;\n"
         "\t\tlv2:name \"Enabled\" ;\n"
         "\t\tlv2:default 1 ;\n"
         "\t\tlv2:minimum 0 ;\n"
         "\t\tlv2:maximum 1 ;\n"
         "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
         "\t] .\n";
    return s;
}

/** The editor: an X11 UI in the plug-in's binary, resizable within its limits. */
juce::String uiTtl()
{
    juce::String s = header();
    s << "<" << kUiUri << ">\n"
         "\ta ui:X11UI ;\n"
         "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
         "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
         "\tlv2:optionalFeature ui:resize , opts:options ;\n"
         "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return s;
}

/** Removes shared libraries of earlier names from the bundle. */
void removeStaleBinaries (const juce::File& bundle, const juce::String& binary)
{
    for (const auto& f : bundle.findChildFiles (juce::File::findFiles, false, "*.so"))
        if (f.getFileName() != binary)
            f.deleteFile();
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kvor-lv2meta <bundle dir> <binary file name>\n";
        return 2;
    }
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto fileName = juce::String::fromUTF8 (argv[2]);
    const juce::String binary = juce::URL::addEscapeChars (fileName, false);
    if (! bundle.isDirectory() || ! bundle.getChildFile (fileName).existsAsFile())
    {
        std::cerr << "kvor-lv2meta: " << argv[1] << " holds no " << argv[2] << "\n";
        return 1;
    }
    removeStaleBinaries (bundle, fileName);

    juce::ScopedJuceInitialiser_GUI juceInit;

    auto proc = std::make_unique<KvorProcessor>();
    std::vector<ParamInfo> infos;
    for (auto* p : proc->params)
        infos.push_back (describe (*p));

    const auto dsp = dspTtl (*proc, infos);
    const auto ui = uiTtl();
    const auto presets = makePresets (*proc);
    proc.reset();

    const auto presetDir = bundle.getChildFile ("presets");
    presetDir.deleteRecursively();
    bool ok = presetDir.createDirectory().wasOk();
    for (const auto& p : presets)
        ok = ok && writeFile (bundle.getChildFile (p.file), presetTtl (p));
    ok = ok && writeFile (bundle.getChildFile ("dsp.ttl"), dsp)
            && writeFile (bundle.getChildFile ("ui.ttl"), ui)
            && writeFile (bundle.getChildFile ("manifest.ttl"), manifestTtl (binary, presets));
    return ok ? 0 : 1;
}
