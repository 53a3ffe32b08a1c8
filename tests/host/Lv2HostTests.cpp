// A small LV2 host on liblilv that loads the freshly built bundle: checks its
// description (name, URI, ports, the 111 parameters with their ranges and
// defaults), instantiates it with the features it requires, sets parameters
// with patch:Set messages, runs audio and round-trips the state through the
// LV2 state interface.

#include "Lv2TestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if ! defined (KV_LV2_DIR) || ! defined (KV_LV2_BUNDLE_DIR)
 #error "KV_LV2_DIR and KV_LV2_BUNDLE_DIR must name the built bundle's folder and the bundle"
#endif

namespace
{

using namespace kvhost;

//==============================================================================
// Expected parameters, in host order.

struct Param
{
    // id is the part of the parameter URI after kUri and a colon; name is the exact rdfs:label the
    // description must carry.
    std::string id, name;
    // Plain range and default values, compared as floats against lv2:minimum, lv2:maximum and
    // lv2:default.
    float min, max, def;
};

// Builds the 111 expected parameters in the order the plug-in indexes them: 10 filter entries, 11
// single controls, 8 LFO, 18 rhythm, 4 more, 16 steps, 3 step controls, 36 modulation entries and
// the final 5. The description tests assert both this count and this order.
std::vector<Param> expectedParams()
{
    std::vector<Param> p;
    // add takes the strings by value and moves them into the new entry.
    const auto add = [&p] (std::string id, std::string name, float mn, float mx, float def) { p.push_back ({ std::move (id), std::move (name), mn, mx, def }); };
    const auto n = [] (int i) { return std::to_string (i); };

    for (int f = 1; f <= 2; ++f)
    {
        // Each filter adds five entries in this fixed order, e.g. f = 2 gives f2On, f2Type, f2Cut,
        // f2Res, f2Morph; only the type, cutoff and morph defaults differ between the two filters.
        add ("f" + n (f) + "On", "Filter " + n (f) + " på", 0, 1, 1);
        add ("f" + n (f) + "Type", "Filter " + n (f) + " typ", 0, 6, f == 1 ? 0.0f : 3.0f);
        add ("f" + n (f) + "Cut", "Filter " + n (f) + " cutoff", 20, 18000, f == 1 ? 1200.0f : 2400.0f);
        add ("f" + n (f) + "Res", "Filter " + n (f) + " resonans", 0, 1, 0.3f);
        add ("f" + n (f) + "Morph", "Filter " + n (f) + " morf", 0, 1, f == 1 ? 0.0f : 0.5f);
    }
    add ("route", "Koppling", 0, 3, 0);
    add ("splitHz", "Delningsfrekvens", 60, 8000, 600);
    add ("fb", "Återkoppling", 0, 1, 0);
    add ("basLas", "Bas-lås", 0, 250, 0);
    add ("grus", "Grus", 0, 1, 0);
    add ("grusPos", "Grus-plats", 0, 2, 1);
    add ("grusType", "Grus-typ", 0, 3, 0);
    add ("dub", "Dub", 0, 0.9f, 0);
    add ("dubTime", "Dub-tid", 0, 5, 2);
    add ("dubTone", "Dub-ton", 0, 1, 0.5f);
    add ("frys", "Frys", 0, 1, 0);
    for (int k = 1; k <= 2; ++k)
    {
        add ("lfo" + n (k) + "Shape", "LFO " + n (k) + " form", 0, 5, 0);
        add ("lfo" + n (k) + "Sync", "LFO " + n (k) + " synk", 0, 1, 1);
        add ("lfo" + n (k) + "Beats", "LFO " + n (k) + " takt", 0, 7, 4);
        add ("lfo" + n (k) + "Rate", "LFO " + n (k) + " fart", 0.02f, 20, 1);
    }
    for (int j = 1; j <= 3; ++j)
    {
        add ("eu" + n (j) + "On", "Rytm " + n (j) + " på", 0, 1, 1);
        add ("eu" + n (j) + "Steps", "Rytm " + n (j) + " steg", 1, 32, 16);
        add ("eu" + n (j) + "Hits", "Rytm " + n (j) + " slag", 0, 32, 4);
        add ("eu" + n (j) + "Rot", "Rytm " + n (j) + " rotation", 0, 31, 0);
        add ("eu" + n (j) + "Rate", "Rytm " + n (j) + " takt", 0, 4, 0);
        add ("eu" + n (j) + "Decay", "Rytm " + n (j) + " decay", 10, 1500, 150);
    }
    add ("magi", "Magi", 0, 1, 0);
    add ("kickDecay", "Kick-decay", 30, 800, 180);
    add ("folAtt", "Följare attack", 0.5f, 100, 10);
    add ("folRel", "Följare release", 10, 1000, 150);
    // The 16 step values steg1 to steg16 share the range 0 to 1 and the default 0.5.
    for (int i = 1; i <= 16; ++i)
        add ("steg" + n (i), "Steg " + n (i), 0, 1, 0.5f);
    add ("stegLen", "Steg längd", 1, 16, 16);
    add ("stegRate", "Steg takt", 0, 4, 0);
    add ("stegGlide", "Steg glid", 0, 1, 0.2f);
    // Each modulation slot adds a source, a destination and an amount; only the amount is bipolar,
    // from -1 to 1.
    for (int s = 1; s <= 12; ++s)
    {
        add ("m" + n (s) + "Src", "Mod " + n (s) + " källa", 0, 9, 0);
        add ("m" + n (s) + "Dst", "Mod " + n (s) + " mål", 0, 13, 0);
        add ("m" + n (s) + "Amt", "Mod " + n (s) + " mängd", -1, 1, 0);
    }
    add ("djup", "Djup", 0, 2, 1);
    add ("glid", "Glid", 0, 1, 0);
    add ("mix", "Mix", 0, 1, 1);
    add ("width", "Bredd", 0, 2, 1);
    add ("out", "Ut", 0, 2, 1);
    return p;
}

//==============================================================================
// Reading the chunk's XML text.

/** The "value" of a PARAM entry in the chunk's XML (NaN if absent). */
double chunkParam (const std::string& xml, const std::string& id)
{
    // The key ends with the quote after the id, so a lookup of steg1 cannot land on the entry for
    // steg10; only the first match is read.
    const auto key = "<PARAM id=\"" + id + "\" value=\"";
    const auto at = xml.find (key);
    if (at == std::string::npos)
        return std::nan ("");
    // atof parses the leading number of the value and stops at its closing quote, e.g.
    // value="812.5" gives 812.5; a value with no leading number gives 0.
    return std::atof (xml.c_str() + at + key.size());
}

// Returns the text of the first attribute with this name anywhere in the chunk, or the string
// <missing> when there is none.
std::string chunkAttribute (const std::string& xml, const std::string& name)
{
    // The leading space keeps a short name such as b from matching the tail of a longer attribute
    // name.
    const auto key = " " + name + "=\"";
    const auto at = xml.find (key);
    if (at == std::string::npos)
        return "<missing>";
    const auto end = xml.find ('"', at + key.size());
    return xml.substr (at + key.size(), end - at - key.size());
}

/** Calls measure() until it returns less than limit or 10 s have passed (the
    plug-in may hand parameter changes to its audio path on its own timer);
    returns the last measure. */
template <typename Measure>
double untilBelow (double limit, Measure&& measure)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    double value = measure();
    // Written as not-less-than, so a NaN measure also keeps the loop going until the deadline.
    while (! (value < limit) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        value = measure();
    }
    // The last value is returned even after the deadline, so the caller's expectation reports the
    // error that actually remained.
    return value;
}

// Gives n samples of a sine at freq Hz sampled at kRate, scaled by level and offset by phase
// radians; e.g. freq 110 repeats every kRate/110 samples.
std::vector<float> testSignal (size_t n, double freq, float level, double phase = 0.0)
{
    std::vector<float> s (n);
    for (size_t i = 0; i < n; ++i)
        s[i] = level * (float) std::sin (2.0 * M_PI * freq * (double) i / kRate + phase);
    return s;
}

//==============================================================================
TEST (Lv2Description, BundleFoundWithItsFullUriAndName)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr) << "no plug-in " << kUri << " under " << KV_LV2_DIR;
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_plugin_get_uri (w.plugin))), kUri);
    auto* name = lilv_plugin_get_name (w.plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "KVOR Divo");
    lilv_node_free (name);
    EXPECT_TRUE (lilv_plugin_verify (w.plugin));

    // The required features are sorted before comparing because lilv gives them in no set order;
    // the expected list below is already in sorted URI order.
    auto* required = lilv_plugin_get_required_features (w.plugin);
    std::vector<std::string> req;
    LILV_FOREACH (nodes, i, required)
        req.push_back (lilv_node_as_uri (lilv_nodes_get (required, i)));
    lilv_nodes_free (required);
    std::sort (req.begin(), req.end());
    EXPECT_EQ (req, (std::vector<std::string> { LV2_BUF_SIZE__boundedBlockLength, LV2_OPTIONS__options, LV2_URID__map }));

    auto* optional = lilv_plugin_get_optional_features (w.plugin);
    std::vector<std::string> opt;
    LILV_FOREACH (nodes, i, optional)
        opt.push_back (lilv_node_as_uri (lilv_nodes_get (optional, i)));
    lilv_nodes_free (optional);
    // Only one optional feature is expected, so no sort is needed here.
    EXPECT_EQ (opt, (std::vector<std::string> { LV2_CORE__hardRTCapable }));

    auto* stateIface = w.uri (LV2_STATE__interface);
    EXPECT_TRUE (lilv_plugin_has_extension_data (w.plugin, stateIface));
    lilv_node_free (stateIface);

    auto* author = lilv_plugin_get_author_name (w.plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "ostrelun");
    lilv_node_free (author);

    // Reads a plug-in property that must have exactly one value; zero or several values give a
    // sentinel string that fails any comparison below.
    const auto single = [&w] (const char* predicate) -> std::string
    {
        auto* p = w.uri (predicate);
        auto* values = lilv_plugin_get_value (w.plugin, p);
        std::string out = values != nullptr && lilv_nodes_size (values) == 1
                              ? lilv_node_as_string (lilv_nodes_get_first (values)) : "<none or several>";
        lilv_nodes_free (values);
        lilv_node_free (p);
        return out;
    };
    EXPECT_EQ (single (LV2_CORE__minorVersion), "1");
    EXPECT_EQ (single (LV2_CORE__microVersion), "0");
    // rfind with position 0 is a prefix test: it returns 0 only when the description starts with
    // this sentence.
    EXPECT_EQ (single ("http://usefulinc.com/ns/doap#description").rfind ("A stereo filter machine for techno.", 0), 0u);
    // The plug-in must declare exactly one supported option, the maximum block length.
    EXPECT_EQ (single (LV2_OPTIONS__supportedOption), LV2_BUF_SIZE__maxBlockLength);
}

TEST (Lv2Description, Ports)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    auto* audio = w.uri (LV2_CORE__AudioPort);
    auto* control = w.uri (LV2_CORE__ControlPort);
    auto* atom = w.uri (LV2_ATOM__AtomPort);
    auto* input = w.uri (LV2_CORE__InputPort);
    auto* output = w.uri (LV2_CORE__OutputPort);

    int audioIn = 0, audioOut = 0;
    std::map<std::string, std::string> others; // symbol -> "kind direction name"
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
        const bool in = lilv_port_is_a (w.plugin, port, input);
        // Every port must be exactly one of input or output.
        EXPECT_NE (in, lilv_port_is_a (w.plugin, port, output));
        auto* name = lilv_port_get_name (w.plugin, port);
        // The symbol node belongs to the plug-in and is not freed, unlike the name from
        // lilv_port_get_name.
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (w.plugin, port));
        // Audio ports are only counted; every other port is recorded by symbol as kind, direction
        // and name, with ? for a kind that is neither atom nor control.
        if (lilv_port_is_a (w.plugin, port, audio))
            (in ? audioIn : audioOut)++;
        else
            others[symbol] = std::string (lilv_port_is_a (w.plugin, port, atom) ? "atom" : lilv_port_is_a (w.plugin, port, control) ? "control" : "?")
                             + (in ? " in " : " out ") + lilv_node_as_string (name);
        lilv_node_free (name);
    }
    EXPECT_EQ (audioIn, 2);
    EXPECT_EQ (audioOut, 2);
    EXPECT_EQ (others["in"], "atom in In");
    EXPECT_EQ (others["out"], "atom out Out");
    EXPECT_EQ (others.count ("latency"), 1u);
    EXPECT_EQ (others["latency"].substr (0, 11), "control out");
    EXPECT_EQ (others["freeWheeling"].substr (0, 10), "control in");
    EXPECT_EQ (others["enabled"].substr (0, 10), "control in");
    // The two atom ports plus latency, freeWheeling and enabled make the five non-audio ports.
    EXPECT_EQ (others.size(), 5u);

    for (auto* n : { audio, control, atom, input, output })
        lilv_node_free (n);
}

TEST (Lv2Description, TheParametersWithTheirRangesAndDefaults)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    auto* writable = w.uri (LV2_PATCH__writable);
    auto* labelNode = w.uri ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* minNode = w.uri (LV2_CORE__minimum);
    auto* maxNode = w.uri (LV2_CORE__maximum);
    auto* defNode = w.uri (LV2_CORE__default);

    // patch:writable on the plug-in lists one URI per parameter.
    auto* params = lilv_plugin_get_value (w.plugin, writable);
    std::vector<std::string> found;
    LILV_FOREACH (nodes, i, params)
        found.push_back (lilv_node_as_uri (lilv_nodes_get (params, i)));
    lilv_nodes_free (params);

    const auto expected = expectedParams();
    // Both counts are asserted first, so a mismatch stops the test before the per-parameter
    // checks.
    ASSERT_EQ (expected.size(), 111u);
    ASSERT_EQ (found.size(), 111u);

    // RDF keeps no order: the set through lilv, the order from the text below.
    std::vector<std::string> expectedUris;
    for (const auto& e : expected)
        expectedUris.push_back (kUri + ":" + e.id);
    auto sortedFound = found, sortedExpected = expectedUris;
    std::sort (sortedFound.begin(), sortedFound.end());
    std::sort (sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ (sortedFound, sortedExpected);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto uri = kUri + ":" + e.id;

        // Each parameter's label and range are looked up on the parameter's own URI in the lilv
        // world, not on the plug-in.
        auto* subject = w.uri (uri.c_str());
        const auto value = [&] (LilvNode* predicate) -> LilvNode* { return lilv_world_get (w.world, subject, predicate, nullptr); };
        auto* label = value (labelNode);
        auto* mn = value (minNode);
        auto* mx = value (maxNode);
        auto* def = value (defNode);
        // A missing property ends the test here, naming the parameter id.
        ASSERT_TRUE (label && mn && mx && def) << e.id;
        EXPECT_EQ (std::string (lilv_node_as_string (label)), e.name) << e.id;
        EXPECT_FLOAT_EQ (lilv_node_as_float (mn), e.min) << e.id;
        EXPECT_FLOAT_EQ (lilv_node_as_float (mx), e.max) << e.id;
        // The tolerance on the default grows with its size: def 1200 allows 1.2, while def 0.3
        // gets the floor of 0.001.
        EXPECT_NEAR (lilv_node_as_float (def), e.def, 1e-3f * std::max (1.0f, std::abs (e.def))) << e.id;
        for (auto* n : { label, mn, mx, def, subject })
            lilv_node_free (n);
    }

    for (auto* n : { writable, labelNode, minNode, maxNode, defNode })
        lilv_node_free (n);
}

TEST (Lv2Description, ParametersAreListedInHostOrder)
{
    // The order in which the description lists the plug-in's parameters is
    // the order hosts show them in (and the index order inside the plug-in).
    std::ifstream file (std::string (KV_LV2_BUNDLE_DIR) + "/dsp.ttl");
    ASSERT_TRUE (file.good());
    std::vector<std::string> writable, defined;
    std::string line;
    bool inList = false;
    while (std::getline (file, line))
    {
        // A parameter definition's subject stands alone on its line as plug:id, with no space and
        // no underscore; such lines are collected in file order.
        if (line.rfind ("plug:", 0) == 0 && line.find (' ') == std::string::npos && line.find ('_') == std::string::npos)
            defined.push_back (line.substr (5));
        // The writable list starts on the line after patch:writable; the continue skips this line,
        // so an id placed on it would not be read.
        if (line.find ("patch:writable") != std::string::npos)
        {
            inList = true;
            continue;
        }
        if (inList)
        {
            // Each list line holds one plug:id; the first line without one ends the list.
            const auto at = line.find ("plug:");
            if (at == std::string::npos)
            {
                inList = false;
                continue;
            }
            auto id = line.substr (at + 5);
            // The id ends at the first space, comma or semicolon, e.g. "plug:f1On ," gives f1On.
            id = id.substr (0, id.find_first_of (" ,;"));
            writable.push_back (id);
            // A semicolon closes the patch:writable object list.
            if (line.find (';') != std::string::npos)
                inList = false;
        }
    }
    std::vector<std::string> ids;
    for (const auto& e : expectedParams())
        ids.push_back (e.id);
    EXPECT_EQ (writable, ids);
    // Only the first ids.size() definitions are compared; any later plug: subjects are ignored.
    defined.resize (std::min (defined.size(), ids.size()));
    EXPECT_EQ (defined, ids);
}

//==============================================================================
TEST (Lv2Instance, RefusesAHostWithoutTheRequiredFeatures)
{
    auto& w = world();
    ASSERT_NE (w.plugin, nullptr);
    // The feature list holds only its null terminator, so none of the three required features is
    // offered and instantiation must fail.
    const LV2_Feature* none[] = { nullptr };
    auto* instance = lilv_plugin_instantiate (w.plugin, kRate, none);
    EXPECT_EQ (instance, nullptr);
    if (instance != nullptr)
        lilv_instance_free (instance);
}

TEST (Lv2Instance, RunsAudioAndTakesParametersFromPatchSet)
{
    ASSERT_NE (world().plugin, nullptr);
    Instance inst;
    ASSERT_NE (inst.instance, nullptr);

    // One render of 48000 samples, with different frequencies on the two channels.
    const size_t n = 48000;
    const auto left = testSignal (n, 110.0, 0.5f), right = testSignal (n, 220.0, 0.5f);
    std::vector<float> outL, outR;
    inst.render (left, right, outL, outR);

    float peak = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        // ASSERT stops at the first non-finite sample and reports its index.
        ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << i;
        peak = std::max ({ peak, std::abs (outL[i]), std::abs (outR[i]) });
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (peak, 1.0011696f);
    EXPECT_EQ (inst.latency, 0.0f);

    // Plain values, as the plug-in's description declares them.
    std::vector<std::pair<std::string, float>> sets { { "f1Cut", 812.5f }, { "f2Type", 5.0f }, { "route", 2.0f }, { "mix", 0.0f }, { "eu1Steps", 7.0f } };
    for (int s = 1; s <= 12; ++s)
        sets.emplace_back ("m" + std::to_string (s) + "Src", 0.0f); // nothing may modulate the mix
    // A negative amount checks that the bipolar range reaches the state intact.
    sets.emplace_back ("m2Amt", -0.25f);
    inst.setParams (sets);
    std::vector<float> blockL (64), blockR (64);
    // One 64-sample block is run between setting the parameters and reading the state back.
    inst.run (left.data(), right.data(), 64, blockL.data(), blockR.data());

    const auto xml = inst.stateXml();
    ASSERT_FALSE (xml.empty());
    // f1Cut and m2Amt get tolerances; the integer-valued settings must come back exactly.
    EXPECT_NEAR (chunkParam (xml, "f1Cut"), 812.5, 0.01);
    EXPECT_EQ (chunkParam (xml, "f2Type"), 5.0);
    EXPECT_EQ (chunkParam (xml, "route"), 2.0);
    EXPECT_EQ (chunkParam (xml, "mix"), 0.0);
    EXPECT_EQ (chunkParam (xml, "eu1Steps"), 7.0);
    EXPECT_NEAR (chunkParam (xml, "m2Amt"), -0.25, 1e-6);

    // With mix at 0 the output becomes the input (below the limiter's knee).
    const double err = untilBelow (1e-4, [&] {
        inst.render (left, right, outL, outR);
        double e = 0.0;
        // Only the second half of each render is compared, leaving the first 24000 samples for any
        // change to settle.
        for (size_t i = n / 2; i < n; ++i)
            e = std::max ({ e, (double) std::abs (outL[i] - left[i]), (double) std::abs (outR[i] - right[i]) });
        return e;
    });
    EXPECT_LT (err, 1e-4);
}

TEST (Lv2Instance, StateRoundTripsIntoASecondInstance)
{
    ASSERT_NE (world().plugin, nullptr);
    Instance first;
    ASSERT_NE (first.instance, nullptr);
    // Changes filter 1, dub, grus, modulation slot 1 and glid, so the saved state differs from the
    // defaults.
    first.setParams ({ { "f1Cut", 432.0f }, { "f1Type", 4.0f }, { "dub", 0.5f }, { "grus", 0.3f }, { "m1Src", 1.0f }, { "m1Amt", 0.5f }, { "glid", 0.0f } });
    std::vector<float> l (64, 0.0f), r (64, 0.0f), ol (64), orr (64);
    first.run (l.data(), r.data(), 64, ol.data(), orr.data());

    // The saved entries are keyed; the plug-in must store exactly one under kStateKey, typed as an
    // atom string and flagged portable.
    const auto saved = first.saveState();
    const auto key = kStateKey;
    ASSERT_EQ (saved.count (key), 1u);
    EXPECT_EQ (saved.at (key).type, first.urid (LV2_ATOM__String));
    EXPECT_TRUE ((saved.at (key).flags & LV2_STATE_IS_PORTABLE) != 0);

    // Two fresh instances get the same saved state, so their outputs can be compared sample by
    // sample.
    Instance second, third;
    ASSERT_NE (second.instance, nullptr);
    ASSERT_NE (third.instance, nullptr);
    EXPECT_EQ (second.restoreState (saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (third.restoreState (saved), LV2_STATE_SUCCESS);

    const auto xmlFirst = first.stateXml(), xmlSecond = second.stateXml();
    // The restored chunk must match the first instance's chunk as text, which covers every
    // parameter and attribute in it.
    EXPECT_EQ (xmlSecond, xmlFirst);
    EXPECT_NEAR (chunkParam (xmlSecond, "f1Cut"), 432.0, 0.01);
    EXPECT_EQ (chunkAttribute (xmlSecond, "name"), chunkAttribute (xmlFirst, "name"));
    EXPECT_EQ (chunkAttribute (xmlSecond, "index"), chunkAttribute (xmlFirst, "index"));
    EXPECT_EQ (chunkAttribute (xmlSecond, "b"), chunkAttribute (xmlFirst, "b"));

    // Two instances restored from the same state play the same.
    const size_t n = 24000;
    // The right channel gets a phase of 1 radian, so the two channels differ in more than
    // frequency.
    const auto inL = testSignal (n, 97.0, 0.6f), inR = testSignal (n, 131.0, 0.6f, 1.0);
    std::vector<float> aL, aR, bL, bR;
    second.render (inL, inR, aL, aR);
    third.render (inL, inR, bL, bR);
    // Exact vector equality: two instances restored from one state must produce identical samples,
    // not just close ones.
    EXPECT_EQ (aL, bL);
    EXPECT_EQ (aR, bR);
}

TEST (Lv2Instance, NameIndexScaleAndBTravelWithTheState)
{
    ASSERT_NE (world().plugin, nullptr);
    Instance first;
    ASSERT_NE (first.instance, nullptr);
    // The state of a fresh instance is the template that is edited below.
    auto xml = first.stateXml();
    ASSERT_FALSE (xml.empty());

    // A B state: the current values with a few changed, five decimals each.
    std::string b;
    char piece[64];
    // One value per parameter, in expectedParams order, each written as %.5f and a space, e.g.
    // f1Cut becomes "2500.00000 ", so the string ends with a space.
    for (const auto& p : expectedParams())
    {
        double v = chunkParam (xml, p.id);
        if (p.id == "f1Cut") v = 2500.0;
        if (p.id == "f2Type") v = 6.0;
        if (p.id == "mix") v = 0.25;
        std::snprintf (piece, sizeof (piece), "%.5f ", v);
        b += piece;
    }
    // Replaces the text between the attribute's quotes in place; a missing attribute fails the
    // assertion with its name.
    const auto replaceAttribute = [&xml] (const std::string& name, const std::string& value)
    {
        const auto key = " " + name + "=\"";
        const auto at = xml.find (key);
        ASSERT_NE (at, std::string::npos) << name;
        const auto end = xml.find ('"', at + key.size());
        xml.replace (at + key.size(), end - at - key.size(), value);
    };
    replaceAttribute ("name", "Egen ljud");
    replaceAttribute ("index", "123");
    replaceAttribute ("uiScale", "0.7");
    replaceAttribute ("b", b);

    const auto state = stateWithString (wrapState (xml));

    Instance second, third;
    ASSERT_NE (second.instance, nullptr);
    ASSERT_NE (third.instance, nullptr);
    ASSERT_EQ (second.restoreState (state), LV2_STATE_SUCCESS);
    ASSERT_EQ (third.restoreState (state), LV2_STATE_SUCCESS);

    const auto restored = second.stateXml();
    EXPECT_EQ (chunkAttribute (restored, "name"), "Egen ljud");
    EXPECT_EQ (chunkAttribute (restored, "index"), "123");
    // uiScale is compared as a number within 1e-6, so any text form of 0.7 passes.
    EXPECT_NEAR (std::atof (chunkAttribute (restored, "uiScale").c_str()), 0.7, 1e-6);
    // The B string must come back exactly as written, trailing space included.
    EXPECT_EQ (chunkAttribute (restored, "b"), b);
    // The third instance must hold the same chunk text as the second.
    EXPECT_EQ (third.stateXml(), restored);

    // Both play the same.
    const size_t n = 12000;
    const auto inL = testSignal (n, 150.0, 0.5f), inR = testSignal (n, 75.0, 0.5f);
    std::vector<float> aL, aR, bL, bR;
    second.render (inL, inR, aL, aR);
    third.render (inL, inR, bL, bR);
    EXPECT_EQ (aL, bL);
    EXPECT_EQ (aR, bR);
}

TEST (Lv2Instance, GarbageStateIsIgnored)
{
    ASSERT_NE (world().plugin, nullptr);
    Instance inst;
    ASSERT_NE (inst.instance, nullptr);
    const auto before = inst.stateXml();

    // A string that is not a chunk, flagged only as POD.
    const auto bad = stateWithString ("12.garbage!!", LV2_STATE_IS_POD);
    // The result code is not checked; the test only requires that the state is left as it was.
    inst.restoreState (bad);
    EXPECT_EQ (inst.stateXml(), before);
}

} // namespace
