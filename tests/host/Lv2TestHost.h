// The host side of the real-host tests: a lilv world holding the built
// bundle, a URID map, and one instance with every port connected that takes
// patch:Set messages, runs audio in blocks and saves and restores its state
// through the LV2 state interface. Also the plug-in's state string (JUCE's
// base-64 form of the chunk) taken apart and put together without JUCE.

#pragma once

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#if ! defined (KV_LV2_DIR)
 #error "KV_LV2_DIR must name the built bundle's folder"
#endif

namespace kvhost
{

// The plug-in URI looked up in the world; parameter property URIs and the state key are both built
// by appending to it.
inline const std::string kUri = "https://ostrelun.se/lv2/kvdv";
// Key under which the state string is stored; saves and restores look it up by this URI string,
// not by its URID.
inline const std::string kStateKey = kUri + ":StateString";
constexpr double kRate = 48000.0;
// Default block length announced through the options and used to size the audio buffers.
constexpr int kMaxBlock = 512;

//==============================================================================
struct UridMap
{
    // map and unmap both take this lock, so calls through the shared features from different
    // threads see the two tables in step.
    std::mutex lock;
    // URI to URID; ids[u] == k exactly when uris[k - 1] == u.
    std::map<std::string, LV2_URID> ids;
    // URID k's URI is uris[k - 1]; IDs start at 1 because LV2 reserves 0 for no URID.
    std::vector<std::string> uris;

    // Gives a new URI the next free ID and a known one its old ID: the first URI gets 1, the
    // second 2, and mapping the first again returns 1 without growing the tables.
    LV2_URID map (const char* uri)
    {
        std::lock_guard<std::mutex> g (lock);
        // The candidate ID is size() + 1 whether or not the key is new; emplace keeps the existing
        // value for a duplicate, and only then is nothing appended.
        auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
        if (added)
            uris.emplace_back (uri);
        return it->second;
    }

    // Returns null for 0 and for any ID above the count handed out.
    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> g (lock);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

//==============================================================================
/** JUCE's own base-64 form of the state chunk: "<bytes>.<chars>", six bits a char, low bits first. */
inline std::vector<uint8_t> decodeJuceBase64 (const std::string& s)
{
    // Sixty-four characters; a character's position in the table is its six-bit value.
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // The decimal count before the dot sets the output length; a string with no dot decodes to
    // nothing.
    const auto dot = s.find ('.');
    if (dot == std::string::npos)
        return {};
    // Zero-filled to the stated length, so bits are only ORed in and missing trailing characters
    // leave zero bytes.
    std::vector<uint8_t> out ((size_t) std::atol (s.substr (0, dot).c_str()), 0);
    size_t bit = 0;
    // Stops at the end or at an embedded zero, so a string stored with its terminator decodes the
    // same.
    for (size_t i = dot + 1; i < s.size() && s[i] != 0; ++i)
    {
        const auto v = table.find (s[i]);
        // Characters outside the table, such as whitespace, are skipped without advancing the bit
        // position.
        if (v == std::string::npos)
            continue;
        // Each character adds six bits, lowest first, at the running bit position: the first fills
        // bits 0-5 of byte 0, the second bits 6-7 of byte 0 and 0-3 of byte 1; bits past the
        // stated length are dropped.
        for (int b = 0; b < 6; ++b, ++bit)
            if (((v >> b) & 1) != 0 && bit / 8 < out.size())
                out[bit / 8] |= (uint8_t) (1u << (bit % 8));
    }
    return out;
}

// Inverse of decodeJuceBase64: the byte count, a dot, then one table character per six bits of the
// bytes, lowest bits first.
inline std::string encodeJuceBase64 (const std::vector<uint8_t>& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string out = std::to_string (bytes.size()) + ".";
    // Rounds up to whole characters: 9 bytes are 72 bits, (72 + 5) / 6 = 12 characters; 1 byte
    // gives 13 / 6 = 2, the second holding only the top two bits.
    const size_t chars = (bytes.size() * 8 + 5) / 6;
    for (size_t c = 0; c < chars; ++c)
    {
        int v = 0;
        for (int b = 0; b < 6; ++b)
        {
            const size_t bit = c * 6 + (size_t) b;
            // Bits past the last byte read as zero, padding the final character.
            if (bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1) != 0)
                v |= 1 << b;
        }
        out += table[v];
    }
    return out;
}

/** A state string for the given XML text: magic, length, text, zero byte. */
inline std::string wrapState (const std::string& xml)
{
    // Four fixed header bytes; chunkXml skips them without reading them.
    std::vector<uint8_t> bytes { 0x56, 0x43, 0x32, 0x21 };
    // Text length, little-endian in the next four bytes: a 300-byte text gives 0x2C, 0x01, 0, 0;
    // it does not count the trailing zero.
    const auto n = (uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) (n >> (8 * i)));
    bytes.insert (bytes.end(), xml.begin(), xml.end());
    bytes.push_back (0);
    return encodeJuceBase64 (bytes);
}

/** The XML text inside a state chunk. */
inline std::string chunkXml (const std::string& stateText)
{
    const auto bytes = decodeJuceBase64 (stateText);
    // Anything shorter than header, length and terminator (9 bytes) yields an empty string.
    if (bytes.size() < 9)
        return {};
    // Takes the bytes after the eight-byte header up to but not including the last byte, relying
    // on the last byte being the terminator rather than on the stored length.
    return std::string ((const char*) bytes.data() + 8, bytes.size() - 9);
}

//==============================================================================
/** The lilv world with the built bundle on its path, and the URIDs every instance shares. */
struct World
{
    LilvWorld* world = nullptr;
    // Points into the world's plug-in list and stays null if the URI is not found; tests check it
    // before making instances.
    const LilvPlugin* plugin = nullptr;
    // One URID table for the process, so URIDs saved by one instance mean the same in another.
    UridMap urids;

    World()
    {
        ::setenv ("LV2_PATH", KV_LV2_DIR, 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, kUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        // The plug-in list belongs to the world, so only the temporary URI node is freed.
        lilv_node_free (uri);
    }

    ~World() { lilv_world_free (world); }

    // The caller owns the returned node and must free it with lilv_node_free.
    LilvNode* uri (const char* s) { return lilv_new_uri (world, s); }
};

// One world, made on first use and shared by every Instance until the program exits.
inline World& world()
{
    static World w;
    return w;
}

/** One value as the state interface stores it. */
struct Stored
{
    // The bytes as given; for a string this includes its terminating zero.
    std::string value;
    uint32_t type = 0, flags = 0;
    size_t size = 0;
};

using StateStore = std::map<std::string, Stored>; // key URI -> stored value

/** A state holding just the given state string, stored as a host keeps it (with its terminating zero). */
inline StateStore stateWithString (const std::string& text, uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE)
{
    // The size counts the added zero: a 10-character text is stored as 11 bytes of type
    // atom:String.
    return { { kStateKey, { text + std::string (1, '\0'), world().urids.map (LV2_ATOM__String), flags, text.size() + 1 } } };
}

//==============================================================================
/** One running instance with its ports connected. */
struct Instance
{
    // Capacity in bytes of each atom port buffer (64 KiB).
    static constexpr size_t kAtomCapacity = 1 << 16;

    LilvInstance* instance = nullptr;
    // Both features point at the shared world table; the captureless lambdas convert to the C
    // function pointers LV2 expects.
    LV2_URID_Map map { &world().urids, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmap { &world().urids, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };
    // The options point at these two members, so the Instance must stay in place while the plug-in
    // may read them.
    int32_t maxBlock = kMaxBlock, minBlock = 1;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    // Carries no data; its presence says no run exceeds maxBlock.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Null-terminated list passed to instantiate and to the state calls.
    std::vector<const LV2_Feature*> features;

    std::vector<float> audioIn[2], audioOut[2];
    std::vector<uint8_t> atomIn, atomOut;
    // Control port targets: latency is written by the plug-in (starting at -1), freeWheeling is
    // off and enabled on.
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge;

    /** maxBlockLength is the block length the host announces and the most run() takes. */
    explicit Instance (int32_t maxBlockLength = kMaxBlock)
        : maxBlock (maxBlockLength)
    {
        auto& w = world();
        // Maps through the same feature the plug-in gets, so option keys share its URIDs.
        const auto urid = [this] (const char* s) { return map.map (map.handle, s); };
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Taken after options is filled, once the vector no longer grows and its data pointer is
        // fixed.
        optionsFeature.data = options.data();
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (w.plugin, kRate, features.data());
        // On failure no buffers are sized and no ports connected; callers check instance before
        // use.
        if (instance == nullptr)
            return;

        for (auto& b : audioIn) b.assign ((size_t) maxBlock, 0.0f);
        for (auto& b : audioOut) b.assign ((size_t) maxBlock, 0.0f);
        atomIn.assign (kAtomCapacity, 0);
        atomOut.assign (kAtomCapacity, 0);
        lv2_atom_forge_init (&forge, &map);

        int audioInIndex = 0, audioOutIndex = 0;
        auto* audioClass = w.uri (LV2_CORE__AudioPort);
        auto* inputClass = w.uri (LV2_CORE__InputPort);
        auto* atomClass = w.uri (LV2_ATOM__AtomPort);
        // Audio ports take the next buffer of their direction in port order, atom ports the shared
        // input or output buffer, the three control ports match by symbol, and any other port is
        // connected to null.
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (w.plugin, port));
            const bool input = lilv_port_is_a (w.plugin, port, inputClass);
            void* data = nullptr;
            if (lilv_port_is_a (w.plugin, port, audioClass))
                data = input ? audioIn[audioInIndex++ % 2].data() : audioOut[audioOutIndex++ % 2].data();
            else if (lilv_port_is_a (w.plugin, port, atomClass))
                data = input ? atomIn.data() : atomOut.data();
            else if (symbol == "latency")
                data = &latency;
            else if (symbol == "freeWheeling")
                data = &freeWheeling;
            else if (symbol == "enabled")
                data = &enabled;
            lilv_instance_connect_port (instance, i, data);
        }
        lilv_node_free (audioClass);
        lilv_node_free (inputClass);
        lilv_node_free (atomClass);
        lilv_instance_activate (instance);
        // Leaves an empty sequence in the input so the first run sees no events.
        clearEvents();
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    LV2_URID urid (const std::string& s) { return map.map (map.handle, s.c_str()); }

    // Writes an empty atom:Sequence header at the start of atomIn; run calls it after each block
    // so events are delivered once.
    void clearEvents()
    {
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame frame;
        // Unit 0 stamps events in frames.
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        lv2_atom_forge_pop (&forge, &frame);
    }

    /** Queues patch:Set messages (plain values) for the next run. */
    void setParams (const std::vector<std::pair<std::string, float>>& values)
    {
        // Each call starts a new sequence at the start of atomIn, replacing whatever was queued.
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        for (const auto& [id, value] : values)
        {
            // Every message is stamped at frame 0 of the next block.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_object (&forge, &obj, 0, urid (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            // The property is the plug-in URI, a colon and the parameter ID.
            lv2_atom_forge_urid (&forge, urid (kUri + ":" + id));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &obj);
        }
        lv2_atom_forge_pop (&forge, &seq);
    }

    /** One time:Position field: its time: URI and value. Written with the atom
        types hosts use: frame and bar as Long, beatUnit as Int, beat as
        Double, the rest as Float. */
    using TimeField = std::pair<const char*, double>;

    /** Queues a time:Position object (at frame 0) and then patch:Set messages
        for the next run. */
    void setEvents (const std::vector<TimeField>& position, const std::vector<std::pair<std::string, float>>& values = {})
    {
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_object (&forge, &obj, 0, urid (LV2_TIME__Position));
        for (const auto& [key, v] : position)
        {
            const std::string k = key;
            lv2_atom_forge_key (&forge, urid (k));
            // The range check keeps the int64_t conversion defined; values at or above 9e18 in
            // size, and NaN, are sent as 0.
            if (k == LV2_TIME__frame || k == LV2_TIME__bar)
                lv2_atom_forge_long (&forge, std::abs (v) < 9.0e18 ? (int64_t) v : 0);
            else if (k == LV2_TIME__beatUnit)
                lv2_atom_forge_int (&forge, (int32_t) v);
            else if (k == LV2_TIME__beat)
                lv2_atom_forge_double (&forge, v);
            else
                lv2_atom_forge_float (&forge, (float) v);
        }
        lv2_atom_forge_pop (&forge, &obj);
        // The patch:Set messages follow the position object in the same sequence, also at frame 0.
        for (const auto& [id, value] : values)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame set;
            lv2_atom_forge_object (&forge, &set, 0, urid (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urid (kUri + ":" + id));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &set);
        }
        lv2_atom_forge_pop (&forge, &seq);
    }

    /** Runs one block of n samples (at most maxBlock) from the given input into the given output. */
    void run (const float* left, const float* right, int n, float* outLeft, float* outRight)
    {
        // n must not exceed maxBlock, the length of the port buffers.
        std::copy (left, left + n, audioIn[0].begin());
        std::copy (right, right + n, audioIn[1].begin());
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        // Before each run the output port is offered as an atom:Chunk of the buffer's capacity
        // minus the header; the plug-in writes its sequence over it.
        out->atom.size = (uint32_t) (atomOut.size() - sizeof (LV2_Atom));
        out->atom.type = urid (LV2_ATOM__Chunk);
        lilv_instance_run (instance, (uint32_t) n);
        std::copy (audioOut[0].begin(), audioOut[0].begin() + n, outLeft);
        std::copy (audioOut[1].begin(), audioOut[1].begin() + n, outRight);
        // Resets the input so queued events are not delivered again next block.
        clearEvents();
    }

    /** The patch:Set messages the plug-in sent on its output port in the last
        run: parameter ID -> plain value, the last one of each ID. */
    std::map<std::string, float> sentValues()
    {
        std::map<std::string, float> out;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        // Reads nothing unless the plug-in wrote a sequence that fits the buffer, so a Chunk
        // header left from run() yields an empty map.
        if (seq->atom.type != urid (LV2_ATOM__Sequence) || seq->atom.size > atomOut.size() - sizeof (LV2_Atom))
            return out;
        const auto prefix = kUri + ":";
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (ev->body.type != urid (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != urid (LV2_PATCH__Set))
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            // Null-terminated key and out-pointer list; a pointer stays null when its key is
            // absent.
            lv2_atom_object_get (obj, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != urid (LV2_ATOM__URID) || value->type != urid (LV2_ATOM__Float))
                continue;
            const std::string uri = unmap.unmap (unmap.handle, reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            // Only properties under the plug-in URI are kept, prefix stripped; a later message for
            // the same ID overwrites an earlier one.
            if (uri.rfind (prefix, 0) == 0)
                out[uri.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return out;
    }

    /** Renders a whole signal in blocks. */
    void render (const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& outL, std::vector<float>& outR, int block = 256)
    {
        outL.assign (l.size(), 0.0f);
        outR.assign (r.size(), 0.0f);
        // The last block is shorter when the length is not a multiple: 600 samples at 256 run as
        // 256, 256 and 88; r must be at least as long as l.
        for (size_t pos = 0; pos < l.size(); pos += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, l.size() - pos);
            run (l.data() + pos, r.data() + pos, n, outL.data() + pos, outR.data() + pos);
        }
    }

    const LV2_State_Interface* stateInterface()
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    /** Saves the state through the state interface: key URI -> stored value. */
    StateStore saveState()
    {
        StateStore store;
        // The save callback gets only this context pointer, so it carries the store and the table
        // that turns key URIDs back into URIs.
        struct Ctx { StateStore* store; UridMap* urids; } ctx { &store, &world().urids };
        const auto status = stateInterface()->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags) -> LV2_State_Status
            {
                auto* c = static_cast<Ctx*> (h);
                (*c->store)[c->urids->unmap (key)] = { std::string ((const char*) value, size), type, flags, size };
                return LV2_STATE_SUCCESS;
            },
            &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        EXPECT_EQ (status, LV2_STATE_SUCCESS);
        return store;
    }

    LV2_State_Status restoreState (const StateStore& store)
    {
        struct Ctx { const StateStore* store; UridMap* urids; } ctx { &store, &world().urids };
        return stateInterface()->restore (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto* c = static_cast<Ctx*> (h);
                // Unknown keys return null, which the LV2 state interface reads as no value for
                // that key.
                const auto it = c->store->find (c->urids->unmap (key));
                if (it == c->store->end())
                    return nullptr;
                *size = it->second.size;
                *type = it->second.type;
                *flags = it->second.flags;
                // The pointer refers into store, which outlives the restore call.
                return it->second.value.data();
            },
            &ctx, 0, features.data());
    }

    /** The state chunk's XML, through the state interface. */
    std::string stateXml()
    {
        const auto store = saveState();
        const auto it = store.find (kStateKey);
        // c_str() ends at the stored terminator, so the decoder sees just the text.
        return it == store.end() ? std::string() : chunkXml (it->second.value.c_str());
    }
};

} // namespace kvhost
