// A state made by the whole-setting operations (a factory preset, a dice, a
// stored B, a glide position and an editor scale) travels through a real LV2
// host: a lilv host restores it into the built bundle, saves it again, and a
// fresh instance restored from that save holds the same parameters, name,
// index, scale and B and plays the same.
//
// The chunk is made by the processor in this process (the host cannot dice);
// everything after that goes through the bundle and the LV2 state interface.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#if ! defined (KV_LV2_DIR)
 #error "KV_LV2_DIR must name the built bundle's folder"
#endif

namespace
{

const std::string kUri = "https://ostrelun.se/lv2/kvdv";
const std::string kStateKey = kUri + ":StateString";
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct Urids
{
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        std::lock_guard<std::mutex> g (lock);
        auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
        if (added)
            uris.emplace_back (uri);
        return it->second;
    }

    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> g (lock);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

struct Host
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    Urids urids;

    Host()
    {
        ::setenv ("LV2_PATH", KV_LV2_DIR, 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, kUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Host() { lilv_world_free (world); }
};

Host& host()
{
    static Host h;
    return h;
}

using Store = std::map<std::string, std::string>; // key URI -> stored value (with its terminating zero)

/** One instance of the bundle with every port connected. */
struct Plugin
{
    LilvInstance* instance = nullptr;
    LV2_URID_Map map { &host().urids, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmap { &host().urids, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*> (h)->unmap (id); } };
    int32_t maxBlock = kBlock, minBlock = 1;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    std::vector<float> in[2], out[2];
    std::vector<uint8_t> atomIn, atomOut;
    float controls[8] {};

    Plugin()
    {
        auto& h = host();
        const auto urid = [this] (const char* s) { return map.map (map.handle, s); };
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        optionsFeature.data = options.data();
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (h.plugin, kRate, features.data());
        if (instance == nullptr)
            return;

        for (auto* b : { &in[0], &in[1], &out[0], &out[1] })
            b->assign (kBlock, 0.0f);
        atomIn.assign (1 << 16, 0);
        atomOut.assign (1 << 16, 0);

        auto* audioClass = lilv_new_uri (h.world, LV2_CORE__AudioPort);
        auto* inputClass = lilv_new_uri (h.world, LV2_CORE__InputPort);
        auto* atomClass = lilv_new_uri (h.world, LV2_ATOM__AtomPort);
        int audioIns = 0, audioOuts = 0, control = 0;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (h.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (h.plugin, i);
            const bool input = lilv_port_is_a (h.plugin, port, inputClass);
            void* data = nullptr;
            if (lilv_port_is_a (h.plugin, port, audioClass))
                data = input ? in[audioIns++ % 2].data() : out[audioOuts++ % 2].data();
            else if (lilv_port_is_a (h.plugin, port, atomClass))
                data = input ? atomIn.data() : atomOut.data();
            else
            {
                const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (h.plugin, port));
                controls[control % 8] = symbol == "enabled" ? 1.0f : 0.0f;
                data = &controls[control++ % 8];
            }
            lilv_instance_connect_port (instance, i, data);
        }
        lilv_node_free (audioClass);
        lilv_node_free (inputClass);
        lilv_node_free (atomClass);
        lilv_instance_activate (instance);
    }

    ~Plugin()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    LV2_URID urid (const std::string& s) { return map.map (map.handle, s.c_str()); }

    /** Renders a test signal in blocks, without parameter messages. */
    std::vector<float> render (int numBlocks)
    {
        std::vector<float> result;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = (double) (b * kBlock + i) / kRate;
                in[0][(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 110.0 * t) + 0.2 * std::sin (2.0 * M_PI * 2750.0 * t));
                in[1][(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 165.0 * t + 0.5));
            }
            lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_sequence_head (&forge, &frame, 0);
            lv2_atom_forge_pop (&forge, &frame);
            auto* seqOut = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            seqOut->atom.size = (uint32_t) (atomOut.size() - sizeof (LV2_Atom));
            seqOut->atom.type = urid (LV2_ATOM__Chunk);

            lilv_instance_run (instance, (uint32_t) kBlock);
            for (int c = 0; c < 2; ++c)
                result.insert (result.end(), out[c].begin(), out[c].end());
        }
        return result;
    }

    const LV2_State_Interface* state()
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    Store save()
    {
        Store store;
        struct Ctx { Store* store; Urids* urids; } ctx { &store, &host().urids };
        const auto status = state()->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
            {
                auto* c = static_cast<Ctx*> (h);
                (*c->store)[c->urids->unmap (key)] = std::string ((const char*) value, size);
                return LV2_STATE_SUCCESS;
            },
            &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        EXPECT_EQ (status, LV2_STATE_SUCCESS);
        return store;
    }

    LV2_State_Status restore (const Store& store)
    {
        struct Ctx { const Store* store; Urids* urids; LV2_URID stringType; } ctx { &store, &host().urids, urid (LV2_ATOM__String) };
        return state()->restore (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto* c = static_cast<Ctx*> (h);
                const auto it = c->store->find (c->urids->unmap (key));
                if (it == c->store->end())
                    return nullptr;
                *size = it->second.size();
                *type = c->stringType;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return it->second.data();
            },
            &ctx, 0, features.data());
    }
};

/** The chunk's XML inside a stored state string (JUCE's base-64 form of the chunk). */
std::unique_ptr<juce::XmlElement> xmlOf (const Store& store)
{
    const auto it = store.find (kStateKey);
    if (it == store.end())
        return nullptr;
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (juce::String::fromUTF8 (it->second.c_str())))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

/** "" when every PARAM value of a and b agrees within rel; otherwise the differences. */
std::string paramDiff (const juce::XmlElement& a, const juce::XmlElement& b, double rel)
{
    std::string out;
    int count = 0;
    for (auto* pa : a.getChildWithTagNameIterator ("PARAM"))
    {
        ++count;
        const auto id = pa->getStringAttribute ("id");
        auto* pb = b.getChildByAttribute ("id", id);
        const double va = pa->getDoubleAttribute ("value");
        const double vb = pb != nullptr ? pb->getDoubleAttribute ("value") : std::nan ("");
        if (! (std::abs (va - vb) <= rel * std::abs (va)))
            out += id.toStdString() + " " + std::to_string (va) + " vs " + std::to_string (vb) + "; ";
    }
    if (count != 111)
        out += "PARAM count " + std::to_string (count);
    return out;
}

struct OpsStateHost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (OpsStateHost, OperationsStateTravelsThroughTheHostIntoAFreshInstance)
{
    ASSERT_NE (host().plugin, nullptr) << "no plug-in " << kUri << " under " << KV_LV2_DIR;

    // The state, made by the operations.
    juce::MemoryBlock chunk;
    {
        KvorProcessor proc;
        proc.applyFactory (187);
        proc.dice (KvorProcessor::Rorelse);
        proc.storeB();
        proc.dice (KvorProcessor::Filter1);
        proc.setParam ("glid", 0.45f);
        proc.setUiScale (0.8f);
        proc.getStateInformation (chunk);
    }
    const auto made = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (made, nullptr);
    ASSERT_EQ (made->getStringAttribute ("name"), juce::String::fromUTF8 ("Gnisslande Ledning*"));
    ASSERT_TRUE (made->getStringAttribute ("b").isNotEmpty());

    // Into the bundle through the host, and saved again.
    const auto text = chunk.toBase64Encoding().toStdString();
    Plugin first;
    ASSERT_NE (first.instance, nullptr);
    ASSERT_EQ (first.restore ({ { kStateKey, text + std::string (1, '\0') } }), LV2_STATE_SUCCESS);
    const auto saved = first.save();
    const auto xmlFirst = xmlOf (saved);
    ASSERT_NE (xmlFirst, nullptr);

    // A fresh instance restored from the host's save.
    Plugin fresh, twin;
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_NE (twin.instance, nullptr);
    ASSERT_EQ (fresh.restore (saved), LV2_STATE_SUCCESS);
    ASSERT_EQ (twin.restore (saved), LV2_STATE_SUCCESS);
    const auto xmlFresh = xmlOf (fresh.save());
    ASSERT_NE (xmlFresh, nullptr);

    for (auto* attribute : { "name", "index", "uiScale", "b" })
    {
        EXPECT_EQ (xmlFirst->getStringAttribute (attribute), made->getStringAttribute (attribute)) << attribute;
        EXPECT_EQ (xmlFresh->getStringAttribute (attribute), made->getStringAttribute (attribute)) << attribute;
    }
    EXPECT_EQ (xmlFresh->getStringAttribute ("index"), "187");
    EXPECT_NEAR (xmlFresh->getDoubleAttribute ("uiScale"), 0.8, 1e-6);

    // Parameters: the same, up to the float step a value may take through a skewed range.
    EXPECT_EQ (paramDiff (*made, *xmlFirst, 1e-6), "");
    EXPECT_EQ (paramDiff (*xmlFirst, *xmlFresh, 1e-6), "");
    EXPECT_NEAR (xmlFresh->getChildByAttribute ("id", "glid")->getDoubleAttribute ("value"), 0.45, 1e-6);

    // Instances restored from the same save play the same, and the same as the one it was saved from.
    const auto a = fresh.render (100), b = twin.render (100), original = first.render (100);
    EXPECT_EQ (a, b);
    float maxDiff = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        maxDiff = std::max (maxDiff, std::abs (a[i] - original[i]));
        peak = std::max (peak, std::abs (a[i]));
    }
    EXPECT_GT (peak, 1e-3f);
    EXPECT_LE (maxDiff, 1e-5f);
}

} // namespace
