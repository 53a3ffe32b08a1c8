// The bundle's description as a host reads it through lilv: plug-in class,
// licence and maker, units, choice lists, and the factory presets as host
// presets in six banks. Presets restored through lilv's own state code give
// the same parameters as kvor-render --preset N.

#include "Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#if ! defined (KV_LV2_BUNDLE_DIR) || ! defined (KV_RENDER)
 #error "KV_LV2_BUNDLE_DIR and KV_RENDER must be defined"
#endif

using namespace kvhost;

namespace
{

// Vocabulary prefixes. Each is joined with a local name, as in kDoap + "license", because lilv
// matches only whole predicate URIs.
constexpr const char* kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* kDoap = "http://usefulinc.com/ns/doap#";
constexpr const char* kFoaf = "http://xmlns.com/foaf/0.1/";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";
constexpr const char* kAtom = "http://lv2plug.in/ns/ext/atom#";

/** One node of the world by URI, freed with the holder. */
struct Node
{
    // The node comes from the shared world() and is freed by the destructor, so a holder must not
    // outlive that world.
    LilvNode* n;
    explicit Node (const std::string& uri) : n (lilv_new_uri (world().world, uri.c_str())) {}
    ~Node() { lilv_node_free (n); }
    // Copies are deleted because two holders would each free the same node.
    Node (const Node&) = delete;
};

/** All objects of (subject, predicate) as strings (URIs or literals). */
std::vector<std::string> objects (const std::string& subject, const std::string& predicate)
{
    // Subject and predicate are both made as URI nodes, so only URI subjects can be queried. The
    // nullptr object asks lilv for every object of the pair.
    Node s (subject), p (predicate);
    std::vector<std::string> out;
    auto* nodes = lilv_world_find_nodes (world().world, s.n, p.n, nullptr);
    LILV_FOREACH (nodes, i, nodes)
        out.push_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    // Sorting makes the result independent of the order in which lilv yields triples, so callers
    // can compare it with a fixed vector such as one unit URI.
    std::sort (out.begin(), out.end());
    return out;
}

std::string one (const std::string& subject, const std::string& predicate)
{
    const auto all = objects (subject, predicate);
    // Gives the single value, or a marker such as "<0 values>" or "<2 values>". A missing or
    // repeated triple then fails the caller's comparison and shows the count, instead of reading
    // all[0] from an empty vector.
    return all.size() == 1 ? all[0] : "<" + std::to_string (all.size()) + " values>";
}

// A parameter's URI is the plug-in URI, a colon and the ID, for example kUri + ":f1Cut".
std::string param (const std::string& id) { return kUri + ":" + id; }

/** The parameter IDs in the description. */
std::vector<std::string> parameterIds()
{
    std::vector<std::string> ids;
    // Each patch:writable object is a parameter URI. Cutting kUri.size() + 1 characters drops the
    // plug-in URI and the colon and leaves the bare ID. The IDs come back sorted because objects()
    // sorts.
    for (const auto& uri : objects (kUri, LV2_PATCH__writable))
        ids.push_back (uri.substr (kUri.size() + 1));
    return ids;
}

/** The factory presets of the plug-in: URI -> label, bank. */
struct PresetInfo { std::string label, bank; };

std::map<std::string, PresetInfo> presets()
{
    auto& w = world();
    Node presetClass (LV2_PRESETS__Preset), label (std::string (kRdfs) + "label"), bank (LV2_PRESETS__bank);
    std::map<std::string, PresetInfo> out;
    // The related resources are those that name this plug-in and have the preset class. Their
    // label and bank may live in separate files, which is why each one is loaded before it is
    // queried.
    auto* related = lilv_plugin_get_related (w.plugin, presetClass.n);
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (w.world, preset);
        PresetInfo info;
        // A preset without a label or bank keeps an empty string. The preset-count test then fails
        // on an empty label, and a missing bank would form its own "" group.
        if (auto* l = lilv_world_get (w.world, preset, label.n, nullptr))
        {
            info.label = lilv_node_as_string (l);
            lilv_node_free (l);
        }
        if (auto* b = lilv_world_get (w.world, preset, bank.n, nullptr))
        {
            info.bank = lilv_node_as_uri (b);
            lilv_node_free (b);
        }
        // Entries are keyed by preset URI, so two resources with the same URI collapse into one
        // and lower the count.
        out[lilv_node_as_uri (preset)] = info;
    }
    lilv_nodes_free (related);
    return out;
}

/** kvor-render's parameter values after --preset n: id -> value. */
std::map<std::string, float> renderValues (int n)
{
    // The renderer's path is single-quoted for the shell that popen starts, so a path containing
    // spaces is kept whole.
    const auto command = std::string ("'") + KV_RENDER + "' --preset " + std::to_string (n) + " --print-params";
    std::map<std::string, float> out;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char id[64];
        double v;
        // Reads "id value" pairs until the first one that does not parse. %63s leaves room for the
        // terminator in id. If popen fails the map stays empty, and the caller's check for 111
        // entries fails.
        while (std::fscanf (pipe, "%63s %lf", id, &v) == 2)
            out[id] = (float) v;
        ::pclose (pipe);
    }
    return out;
}

/** Every PARAM value of a chunk's XML: id -> value. */
std::map<std::string, float> chunkValues (const std::string& xml)
{
    std::map<std::string, float> out;
    const std::string key = "<PARAM id=\"";
    // Each search starts one past the last match, so every PARAM element is visited once, in
    // document order. A repeated ID keeps its last value.
    for (auto at = xml.find (key); at != std::string::npos; at = xml.find (key, at + 1))
    {
        const auto idStart = at + key.size();
        // The ID runs from after id=" up to the next double quote.
        const auto id = xml.substr (idStart, xml.find ('"', idStart) - idStart);
        const auto valueKey = xml.find ("value=\"", idStart);
        // The value is read after the first value=" that follows the ID; 7 is the length of that
        // key. atof stops at the closing quote, so value="0.5" gives 0.5f.
        out[id] = (float) std::atof (xml.c_str() + valueKey + 7);
    }
    return out;
}

/** An attribute's text, with the XML writer's character references (&#229;) turned back into UTF-8. */
std::string attribute (const std::string& xml, const std::string& name)
{
    // The leading space stops a short name from matching the tail of a longer one: " b=\"" cannot
    // match inside "tab=\"".
    const auto key = " " + name + "=\"";
    const auto at = xml.find (key);
    // The "<missing>" marker differs from "", so callers can tell an absent attribute from an
    // empty one.
    if (at == std::string::npos)
        return "<missing>";
    const auto end = xml.find ('"', at + key.size());
    const auto raw = xml.substr (at + key.size(), end - at - key.size());
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // Only decimal references of the form &#N; are decoded, and only when a semicolon follows
        // somewhere later. Every other character is copied unchanged.
        if (raw.compare (i, 2, "&#") == 0 && raw.find (';', i) != std::string::npos)
        {
            const auto semi = raw.find (';', i);
            // The code point is written as UTF-8 by range: one byte below 0x80, two below 0x800,
            // otherwise three. For &#229;: 229 lies in the two-byte range, giving 0xC0 | (229 >>
            // 6) = 0xC3 and 0x80 | (229 & 0x3F) = 0xA5, which is å.
            const auto c = (unsigned) std::strtoul (raw.c_str() + i + 2, nullptr, 10);
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
                out += { (char) (0xC0 | (c >> 6)), (char) (0x80 | (c & 0x3F)) };
            else
                out += { (char) (0xE0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
            // Setting i to the semicolon means the loop's ++i resumes just after the reference.
            i = semi;
        }
        else
        {
            out += raw[i];
        }
    }
    return out;
}

// Replaces only the text between the quotes of the first such attribute, working on a by-value
// copy. If the attribute is absent the XML is returned unchanged, and any later check on that
// attribute shows it.
std::string replaceAttribute (std::string xml, const std::string& name, const std::string& value)
{
    const auto key = " " + name + "=\"";
    const auto at = xml.find (key);
    if (at == std::string::npos)
        return xml;
    const auto end = xml.find ('"', at + key.size());
    return xml.replace (at + key.size(), end - at - key.size(), value);
}

} // namespace

//==============================================================================
TEST (Lv2Metadata, ClassLicenceMakerAndVersion)
{
    // world() is the one lilv world with the built plug-in loaded. Every test here shares it, so
    // anything loaded into it stays loaded for later tests.
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);

    // The class as a host with the LV2 core vocabulary on its path sees it.
    auto* bundle = lilv_new_file_uri (w.world, nullptr, "/usr/lib/lv2/core.lv2/");
    // The core bundle is loaded, then its vocabulary, then the plug-in classes, in that order.
    // Only then can lilv resolve the plug-in's class node to a known class URI.
    lilv_world_load_bundle (w.world, bundle);
    lilv_node_free (bundle);
    Node core ("http://lv2plug.in/ns/lv2core");
    lilv_world_load_resource (w.world, core.n);
    lilv_world_load_plugin_classes (w.world);
    const auto* cls = lilv_plugin_class_get_uri (lilv_plugin_get_class (w.plugin));
    EXPECT_STREQ (lilv_node_as_uri (cls), LV2_CORE__FilterPlugin);

    EXPECT_EQ (one (kUri, std::string (kDoap) + "license"), "http://spdx.org/licenses/GPL-3.0-or-later");
    EXPECT_EQ (one (kUri, std::string (kDoap) + "name"), "KVOR Divo");
    // The description must be real prose: it must differ from the name and be longer than 100
    // characters.
    const auto description = one (kUri, std::string (kDoap) + "description");
    EXPECT_NE (description, "KVOR Divo");
    EXPECT_GT (description.size(), 100u) << description;

    // lilv returns these author nodes as new copies, so they are freed below after the
    // comparisons.
    auto* author = lilv_plugin_get_author_name (w.plugin);
    auto* homepage = lilv_plugin_get_author_homepage (w.plugin);
    ASSERT_TRUE (author != nullptr && homepage != nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "ostrelun");
    EXPECT_STREQ (lilv_node_as_uri (homepage), "https://ostrelun.se/");
    lilv_node_free (author);
    lilv_node_free (homepage);

    Node release (std::string (kDoap) + "release"), revision (std::string (kDoap) + "revision");
    Node subject (kUri);
    // The version sits two steps from the plug-in: first its doap:release node, then that node's
    // doap:revision.
    auto* r = lilv_world_get (w.world, subject.n, release.n, nullptr);
    ASSERT_NE (r, nullptr);
    auto* rev = lilv_world_get (w.world, r, revision.n, nullptr);
    ASSERT_NE (rev, nullptr);
    EXPECT_STREQ (lilv_node_as_string (rev), "2.1.0");
    lilv_node_free (rev);
    lilv_node_free (r);
}

TEST (Lv2Metadata, NoEmptyUrisAndABinaryWithoutSpaces)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    // The file name is the library URI after its last slash. Both an escaped %20 and a literal
    // space are rejected.
    const std::string library = lilv_node_as_uri (lilv_plugin_get_library_uri (w.plugin));
    const auto file = library.substr (library.rfind ('/') + 1);
    EXPECT_EQ (file.find ("%20"), std::string::npos) << file;
    EXPECT_EQ (file.find (' '), std::string::npos) << file;

    auto* uis = lilv_plugin_get_uis (w.plugin);
    // Exactly one UI must be described, and its binary must be the same file as the DSP library.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_ui_get_binary_uri (ui))), library);
    lilv_uis_free (uis);

    // Every URI the description files name is a real one: the framework's
    // generator wrote "<>" (the file itself) for the maker's missing mailbox and homepage.
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
    {
        // The description files are read as raw text, because lilv would already have turned "<>"
        // into the file's own URI.
        std::ifstream in (std::string (KV_LV2_BUNDLE_DIR) + "/" + name);
        ASSERT_TRUE (in.good()) << name;
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ (text.str().find ("<>"), std::string::npos) << name;
    }
}

TEST (Lv2Metadata, UnitsAndValueTypes)
{
    ASSERT_NE (world().plugin, nullptr);
    const std::string u = kUnits, a = kAtom;
    // id, unit ("" for none), value type
    const std::vector<std::tuple<std::string, std::string, std::string>> cases {
        { "f1Cut",     u + "hz",   a + "Float" },
        { "splitHz",   u + "hz",   a + "Float" },
        { "lfo2Rate",  u + "hz",   a + "Float" },
        { "basLas",    u + "hz",   a + "Int" },    // whole hertz, "Av" below 20
        { "eu3Decay",  u + "ms",   a + "Float" },
        { "kickDecay", u + "ms",   a + "Float" },
        { "folAtt",    u + "ms",   a + "Float" },
        { "folRel",    u + "ms",   a + "Float" },
        // fractions shown as percent and a linear gain shown in dB: coefficients
        { "f1Res",     u + "coef", a + "Float" },
        { "dub",       u + "coef", a + "Float" },
        { "m12Amt",    u + "coef", a + "Float" },
        { "width",     u + "coef", a + "Float" },
        { "out",       u + "coef", a + "Float" },
        { "eu1Steps",  "",         a + "Int" },
        { "eu2Hits",   "",         a + "Int" },
        { "eu3Rot",    "",         a + "Int" },
        { "stegLen",   "",         a + "Int" },
        { "f2Type",    "",         a + "Int" },
        { "m1Src",     "",         a + "Int" },
        { "f1On",      "",         a + "Bool" },
        { "frys",      "",         a + "Bool" },
        { "lfo1Sync",  "",         a + "Bool" },
    };
    // For each case the unit list must be empty or exactly the one unit given, and rdfs:range must
    // hold exactly one value equal to the type.
    for (const auto& [id, unit, type] : cases)
    {
        const auto units = objects (param (id), u + "unit");
        EXPECT_EQ (units, unit.empty() ? std::vector<std::string>() : std::vector<std::string> { unit }) << id;
        EXPECT_EQ (one (param (id), std::string (kRdfs) + "range"), type) << id;
    }

    // Every float parameter says what its value means.
    int floats = 0;
    // Every parameter whose range is atom:Float must name exactly one unit, and exactly 54 such
    // parameters must exist.
    for (const auto& id : parameterIds())
        if (one (param (id), std::string (kRdfs) + "range") == a + "Float")
        {
            ++floats;
            EXPECT_EQ (objects (param (id), u + "unit").size(), 1u) << id;
        }
    EXPECT_EQ (floats, 54);

    // No port properties on parameters: LV2 defines them for ports only.
    for (const auto& id : parameterIds())
        EXPECT_TRUE (objects (param (id), LV2_CORE__portProperty).empty()) << id;
}

TEST (Lv2Metadata, EachChoiceLabelIsWorthItsIndex)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    // rdf:value holds a scale point's number and rdfs:label its text.
    Node scalePoint (LV2_CORE__scalePoint), label (std::string (kRdfs) + "label"), value ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    /** The labels of a parameter's scale points, in the order of their values (which must be 0, 1, 2, ...). */
    const auto choices = [&] (const std::string& id)
    {
        Node subject (param (id));
        std::map<int, std::string> byValue;
        auto* points = lilv_world_find_nodes (w.world, subject.n, scalePoint.n, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            const auto* p = lilv_nodes_get (points, i);
            auto* l = lilv_world_get (w.world, p, label.n, nullptr);
            auto* v = lilv_world_get (w.world, p, value.n, nullptr);
            EXPECT_TRUE (l && v) << id;
            if (l && v)
            {
                const float f = lilv_node_as_float (v);
                // The value must be a whole number, and emplace fails on a value already used, so
                // each index has exactly one label.
                EXPECT_EQ (f, std::floor (f)) << id;
                EXPECT_TRUE (byValue.emplace ((int) f, lilv_node_as_string (l)).second) << id << " value " << f;
            }
            lilv_node_free (l);
            lilv_node_free (v);
        }
        lilv_nodes_free (points);
        std::vector<std::string> labels;
        // The map iterates in ascending value order. Requiring each value to equal the count of
        // labels so far forces exactly 0, 1, 2 and so on. Values {0, 1, 3} fail at 3, where 2 was
        // expected.
        for (const auto& [v, l] : byValue)
        {
            EXPECT_EQ (v, (int) labels.size()) << id;
            labels.push_back (l);
        }
        return labels;
    };

    using L = std::vector<std::string>;
    // Each expected label list is written in index order, exactly as choices() returns it.
    const std::vector<std::pair<std::string, L>> cases {
        { "f1Type",   { "Stege", "Diod", "Skrik", "Svep", "Kam", "Vokal", "Ring" } },
        { "f2Type",   { "Stege", "Diod", "Skrik", "Svep", "Kam", "Vokal", "Ring" } },
        { "route",    { "Serie", "Parallell", "Stereo", "Delad" } },
        { "grusPos",  { "Före", "Slinga", "Efter" } },
        { "grusType", { "Varm", "Hård", "Vik", "Bit" } },
        { "dubTime",  { "1/16", "1/8", "3/16", "1/4", "3/8", "1/2" } },
        { "lfo1Shape", { "Sinus", "Triangel", "Såg", "Fyrkant", "S&H", "Mjuk" } },
        { "lfo2Beats", { "1/16", "1/8", "1/4", "1/2", "1 takt", "2 takter", "4 takter", "8 takter" } },
        { "eu3Rate",  { "1/16", "1/8", "1/16T", "1/32", "1/8T" } },
        { "stegRate", { "1/16", "1/8", "1/16T", "1/32", "1/8T" } },
        { "m1Src",    { "-", "LFO 1", "LFO 2", "Rytm 1", "Rytm 2", "Rytm 3", "Kick", "Följare", "Steg", "Slump" } },
        { "m12Dst",   { "Cutoff 1", "Cutoff 2", "Cutoff båda", "Resonans 1", "Resonans 2", "Morf 1", "Morf 2",
                        "Återkoppling", "Grus", "Dub", "Volym", "Panorering", "Bredd", "Mix" } },
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ (choices (id), expected) << id;

    // Every parameter with a list: minimum 0, maximum its last index, default one of them.
    int lists = 0;
    // Parameters without scale points give an empty list and are skipped. Each listed parameter
    // needs minimum "0" and maximum equal to its last index: seven labels give "6".
    for (const auto& id : parameterIds())
    {
        const auto labels = choices (id);
        if (labels.empty())
            continue;
        ++lists;
        EXPECT_EQ (one (param (id), LV2_CORE__minimum), "0") << id;
        EXPECT_EQ (one (param (id), LV2_CORE__maximum), std::to_string (labels.size() - 1)) << id;
        // The default is compared as an integer index within the list.
        const int def = std::atoi (one (param (id), LV2_CORE__default).c_str());
        EXPECT_TRUE (def >= 0 && def < (int) labels.size()) << id;
    }
    EXPECT_EQ (lists, 38);
}

TEST (Lv2Metadata, ThreeHundredPresetsInSixBanks)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    // presets() loads each preset resource into the shared world as it reads it.
    const auto all = presets();
    ASSERT_EQ (all.size(), 300u);

    std::map<std::string, int> perBank;
    std::set<std::string> labels;
    for (const auto& [uri, info] : all)
    {
        EXPECT_FALSE (info.label.empty()) << uri;
        labels.insert (info.label);
        ++perBank[info.bank];
    }
    // A set of 300 labels means no two presets share a label.
    EXPECT_EQ (labels.size(), 300u);

    std::map<std::string, std::string> bankLabels;
    for (const auto& [bank, count] : perBank)
    {
        // Every bank must hold 50 presets. bankLabels maps each bank's rdfs:label to its URI, and
        // six distinct labels are required.
        EXPECT_EQ (count, 50) << bank;
        bankLabels[one (bank, std::string (kRdfs) + "label")] = bank;
    }
    EXPECT_EQ (bankLabels.size(), 6u);

    // (preset URI number, label): the first and last of each category.
    const std::vector<std::pair<int, std::string>> cases {
        { 1,   "DJ SWEEP / 01 Ångande Våg" },   { 50,  "DJ SWEEP / 50 Vaken Kalfon" },
        { 51,  "DUB / 01 Blöt Kulvert" },       { 100, "DUB / 50 Tyst Signal" },
        { 101, "PUMP / 01 Sned Avlopp" },       { 150, "PUMP / 50 Kvorig Avlopp" },
        { 151, "SCREAM / 01 Vaken Kulvert" },   { 200, "SCREAM / 50 Elektrisk Kalfon" },
        { 201, "RHYTHM / 01 Elektrisk Slang" }, { 250, "RHYTHM / 50 Vaken Slang" },
        { 251, "CHAOS / 01 Dimmig Dränering" }, { 300, "CHAOS / 50 Droppande Kittel" },
    };
    for (const auto& [number, label] : cases)
    {
        char uri[128];
        // Preset URIs are the plug-in URI, ":preset" and a three-digit number starting at 1.
        // Number 51 gives ":preset051".
        std::snprintf (uri, sizeof (uri), "%s:preset%03d", kUri.c_str(), number);
        const auto it = all.find (uri);
        ASSERT_NE (it, all.end()) << uri;
        EXPECT_EQ (it->second.label, label) << uri;
        // The category is the label's text before " / ", for example "DUB", and it must match
        // exactly one bank's label.
        const auto category = label.substr (0, label.find (" / "));
        ASSERT_EQ (bankLabels.count (category), 1u) << category;
        EXPECT_EQ (it->second.bank, bankLabels[category]) << uri;
    }
}

TEST (Lv2Metadata, APresetRestoredThroughLilvIsTheFactoryPreset)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    // These indices are zero-based, one below the URI number: index 0 is preset001.
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "Ångande Våg" },   { 49, "Vaken Kalfon" },      { 50, "Blöt Kulvert" },   { 99, "Tyst Signal" },
        { 100, "Sned Avlopp" }, { 149, "Kvorig Avlopp" },    { 150, "Vaken Kulvert" }, { 199, "Elektrisk Kalfon" },
        { 200, "Elektrisk Slang" }, { 249, "Vaken Slang" }, { 250, "Dimmig Dränering" }, { 299, "Droppande Kittel" },
    };

    for (const auto& [index, name] : cases)
    {
        Instance inst;
        ASSERT_NE (inst.instance, nullptr);

        // Before: a scale set by the editor, a stored B and another preset.
        auto before = inst.stateXml();
        before = replaceAttribute (before, "uiScale", "0.8");
        std::string b;
        for (int i = 0; i < 111; ++i)
            b += "0.25000 ";
        before = replaceAttribute (before, "b", b);
        before = replaceAttribute (before, "name", "Eget");
        before = replaceAttribute (before, "index", "7");
        // The edited XML goes back in through the plug-in's own state interface. The next line
        // confirms that B was taken.
        ASSERT_EQ (inst.restoreState (stateWithString (wrapState (before))), LV2_STATE_SUCCESS);
        ASSERT_NE (attribute (inst.stateXml(), "b"), "");

        char uri[128];
        std::snprintf (uri, sizeof (uri), "%s:preset%03d", kUri.c_str(), index + 1);
        Node preset (uri);
        lilv_world_load_resource (w.world, preset.n);
        // lilv reads the preset's stored properties through the instance's URID map. restore then
        // calls the plug-in's state restore with the instance's features.
        auto* state = lilv_state_new_from_world (w.world, &inst.map, preset.n);
        ASSERT_NE (state, nullptr) << uri;
        lilv_state_restore (state, inst.instance, nullptr, nullptr, 0, inst.features.data());
        lilv_state_free (state);

        const auto xml = inst.stateXml();
        // After a preset, name and index follow the preset, B is cleared and uiScale keeps 0.8.
        EXPECT_EQ (attribute (xml, "name"), name) << uri;
        EXPECT_EQ (attribute (xml, "index"), std::to_string (index)) << uri;
        EXPECT_EQ (attribute (xml, "b"), "") << uri;                       // B forgotten
        EXPECT_NEAR (std::atof (attribute (xml, "uiScale").c_str()), 0.8, 1e-6) << uri; // the editor keeps its scale

        // The renderer takes the same zero-based index. It must print all 111 parameters, and the
        // chunk's PARAM map must equal them exactly.
        const auto expected = renderValues (index);
        ASSERT_EQ (expected.size(), 111u) << "kvor-render --preset " << index;
        EXPECT_EQ (chunkValues (xml), expected) << uri;
    }
}

TEST (Lv2Metadata, AHostChoosingAListedEntrySetsThatEntry)
{
    // A host offers a choice parameter's scale points and sends the chosen
    // one's value in the type the description declares (atom:Int for lists,
    // atom:Bool for switches): the plug-in must land on that very entry.
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    Node scalePoint (LV2_CORE__scalePoint), label (std::string (kRdfs) + "label"), value ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    // Returns the value of the scale point whose label equals wanted, or -1 if none matches. The
    // assertion below catches that case.
    const auto valueOf = [&] (const std::string& id, const std::string& wanted)
    {
        Node subject (param (id));
        float found = -1.0f;
        auto* points = lilv_world_find_nodes (w.world, subject.n, scalePoint.n, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            const auto* p = lilv_nodes_get (points, i);
            auto* l = lilv_world_get (w.world, p, label.n, nullptr);
            auto* v = lilv_world_get (w.world, p, value.n, nullptr);
            if (l && v && lilv_node_as_string (l) == wanted)
                found = lilv_node_as_float (v);
            lilv_node_free (l);
            lilv_node_free (v);
        }
        lilv_nodes_free (points);
        return found;
    };

    // id, listed entry, index of that entry in the plug-in's own list
    const std::vector<std::tuple<std::string, std::string, int>> cases {
        { "f1Type", "Diod", 1 }, { "f2Type", "Ring", 6 }, { "route", "Delad", 3 },
        { "grusPos", "Före", 0 }, { "m3Src", "Slump", 9 }, { "m3Dst", "Mix", 13 }, { "lfo1Beats", "8 takter", 7 },
    };

    Instance inst;
    ASSERT_NE (inst.instance, nullptr);
    // Messages are forged straight into the instance's atom input buffer. The sequence is opened
    // once here and closed only after every Set is written.
    lv2_atom_forge_set_buffer (&inst.forge, inst.atomIn.data(), inst.atomIn.size());
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head (&inst.forge, &seq, 0);
    // Writes one patch:Set event at frame 0. Its property is the parameter's URID, and the
    // callback writes the value atom in the declared type.
    const auto set = [&] (const std::string& id, auto write)
    {
        lv2_atom_forge_frame_time (&inst.forge, 0);
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_object (&inst.forge, &obj, 0, inst.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&inst.forge, inst.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&inst.forge, inst.urid (param (id)));
        lv2_atom_forge_key (&inst.forge, inst.urid (LV2_PATCH__value));
        write();
        lv2_atom_forge_pop (&inst.forge, &obj);
    };
    for (const auto& [id, entry, index] : cases)
    {
        const float v = valueOf (id, entry);
        ASSERT_GE (v, 0.0f) << id << " lists no " << entry;
        // The float scale-point value is captured by copy and sent as atom:Int, the type lists
        // declare.
        set (id, [&, v = v] { lv2_atom_forge_int (&inst.forge, (int32_t) v); });
    }
    // f1On is a switch, so it is sent as atom:Bool. eu2Steps is a plain integer with no list.
    set ("f1On", [&] { lv2_atom_forge_bool (&inst.forge, false); });
    set ("eu2Steps", [&] { lv2_atom_forge_int (&inst.forge, 11); });
    // Popping the sequence frame sets its final size. Only after that may run read the buffer.
    lv2_atom_forge_pop (&inst.forge, &seq);

    std::vector<float> in (64, 0.0f), outL (64), outR (64);
    // One 64-frame run makes the plug-in take in every queued patch:Set.
    inst.run (in.data(), in.data(), 64, outL.data(), outR.data());

    // values.at throws if a parameter is absent from the chunk, which fails the test rather than
    // reading a default.
    const auto values = chunkValues (inst.stateXml());
    for (const auto& [id, entry, index] : cases)
        EXPECT_EQ (values.at (id), (float) index) << id << " " << entry;
    EXPECT_EQ (values.at ("f1On"), 0.0f);
    EXPECT_EQ (values.at ("eu2Steps"), 11.0f);
}
