// The plug-in's LV2 entry point. Every call goes on to the framework's LV2
// client with the same instance handle (its editor reaches the instance
// through that handle). Before each block the entry reads the host's
// time:Position objects from the event input into the instance's
// kv::HostTimeReport: the framework's play head reports no beat within the
// bar, which is all that some hosts (Ardour) send besides bar and frame.
//
// The framework never sees those objects: it converts their numbers to
// integers unchecked (a bar of 1e300, a beats-per-bar of 1e30 or NaN are
// undefined behaviour there), and the processor reads the entry's report
// instead of the framework's play head. The framework gets a URID map that
// gives time:Position a URID of its own, so it passes those objects by.
//
// The framework's entry function is compiled under the name
// kvFrameworkLv2Descriptor (a definition on this target in CMakeLists.txt).

#include "../HostTime.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <vector>

#undef lv2_descriptor

extern "C" const LV2_Descriptor* kvFrameworkLv2Descriptor (uint32_t index);

namespace
{

// The framework numbers the audio ports first (two inputs, two outputs),
// then the event input.
constexpr uint32_t kEventInPort = 4;

struct Urids
{
    LV2_URID sequence = 0, object = 0, blank = 0, position = 0;
    LV2_URID speed = 0, bpm = 0, beat = 0, bar = 0, barBeat = 0, beatsPerBar = 0, beatUnit = 0, frame = 0;
    LV2_URID atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0;
};

/** One instance: its handle, its event input and the report of its block. */
struct Entry
{
    std::atomic<void*> handle { nullptr };
    const LV2_Atom_Sequence* events = nullptr;
    Urids u;
    kv::HostTimeReport report;

    // The URID map the framework gets: the host's, except for time:Position.
    LV2_URID_Map hostMap {};
    LV2_URID hiddenPosition = 0;
    LV2_URID_Map frameworkMap {};
    LV2_Feature frameworkMapFeature {};
};

LV2_URID mapHidingPosition (LV2_URID_Map_Handle handle, const char* uri)
{
    auto* e = static_cast<Entry*> (handle);
    if (uri != nullptr && std::strcmp (uri, LV2_TIME__Position) == 0)
        return e->hiddenPosition;
    return e->hostMap.map (e->hostMap.handle, uri);
}

// Instances beyond this many in one process still run, with the framework's
// play head only.
constexpr int kMaxEntries = 256;
Entry entries[kMaxEntries];

Entry* find (LV2_Handle h) noexcept
{
    if (h == nullptr)
        return nullptr;
    for (auto& e : entries)
        if (e.handle.load (std::memory_order_acquire) == h)
            return &e;
    return nullptr;
}

Entry* claim() noexcept
{
    for (auto& e : entries)
    {
        void* expected = nullptr;
        if (e.handle.compare_exchange_strong (expected, &e)) // the entry's own address marks it taken
            return &e;
    }
    return nullptr;
}

const LV2_Descriptor* framework() noexcept
{
    static const LV2_Descriptor* d = kvFrameworkLv2Descriptor (0);
    return d;
}

bool number (const Urids& u, const LV2_Atom* a, double& out) noexcept
{
    if (a == nullptr)
        return false;
    if (a->type == u.atomDouble && a->size >= sizeof (double))
        out = reinterpret_cast<const LV2_Atom_Double*> (a)->body;
    else if (a->type == u.atomFloat && a->size >= sizeof (float))
        out = reinterpret_cast<const LV2_Atom_Float*> (a)->body;
    else if (a->type == u.atomLong && a->size >= sizeof (int64_t))
        out = (double) reinterpret_cast<const LV2_Atom_Long*> (a)->body;
    else if (a->type == u.atomInt && a->size >= sizeof (int32_t))
        out = reinterpret_cast<const LV2_Atom_Int*> (a)->body;
    else
        return false;
    return true;
}

void readPosition (Entry& e, const LV2_Atom_Object* obj) noexcept
{
    const auto& u = e.u;
    const LV2_Atom *speed = nullptr, *bpm = nullptr, *beat = nullptr, *bar = nullptr, *barBeat = nullptr;
    const LV2_Atom *beatsPerBar = nullptr, *beatUnit = nullptr, *frame = nullptr;
    LV2_Atom_Object_Query query[] = {
        { u.speed, &speed }, { u.bpm, &bpm }, { u.beat, &beat }, { u.bar, &bar }, { u.barBeat, &barBeat },
        { u.beatsPerBar, &beatsPerBar }, { u.beatUnit, &beatUnit }, { u.frame, &frame }, LV2_ATOM_OBJECT_QUERY_END
    };
    lv2_atom_object_query (obj, query);

    auto& r = e.report;
    const bool activated = r.activated;
    r = kv::HostTimeReport {};
    r.activated = activated;
    r.fresh = true;
    r.hasSpeed = number (u, speed, r.speed);
    r.hasBpm = number (u, bpm, r.bpm);
    r.hasBeat = number (u, beat, r.beat);
    r.hasBar = number (u, bar, r.bar);
    r.hasBarBeat = number (u, barBeat, r.barBeat);
    r.hasBeatsPerBar = number (u, beatsPerBar, r.beatsPerBar);
    r.hasBeatUnit = number (u, beatUnit, r.beatUnit);
    r.hasFrame = number (u, frame, r.frame);
}

const LV2_Feature* feature (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return *f;
    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    Entry* e = claim();
    if (e != nullptr)
    {
        e->events = nullptr;
        e->report = {};
        e->u = {};
        e->hiddenPosition = 0;
        if (auto* f = feature (features, LV2_URID__map); f != nullptr && f->data != nullptr)
        {
            auto* map = static_cast<const LV2_URID_Map*> (f->data);
            const auto m = [map] (const char* uri) { return map->map (map->handle, uri); };
            auto& u = e->u;
            u = { m (LV2_ATOM__Sequence), m (LV2_ATOM__Object), m (LV2_ATOM__Blank), m (LV2_TIME__Position),
                  m (LV2_TIME__speed), m (LV2_TIME__beatsPerMinute), m (LV2_TIME__beat), m (LV2_TIME__bar),
                  m (LV2_TIME__barBeat), m (LV2_TIME__beatsPerBar), m (LV2_TIME__beatUnit), m (LV2_TIME__frame),
                  m (LV2_ATOM__Int), m (LV2_ATOM__Long), m (LV2_ATOM__Float), m (LV2_ATOM__Double) };
            e->hostMap = *map;
            e->hiddenPosition = m (JucePlugin_LV2URI "#frameworkPosition");
            e->frameworkMap = { e, mapHidingPosition };
            e->frameworkMapFeature = { LV2_URID__map, &e->frameworkMap };
        }
    }

    // The host's features, with the map that hides time:Position from the framework.
    std::vector<const LV2_Feature*> forFramework;
    if (e != nullptr && e->u.position != 0)
    {
        for (auto f = features; f != nullptr && *f != nullptr; ++f)
        {
            if (std::strcmp ((*f)->URI, LV2_URID__map) == 0 && e->hiddenPosition != 0)
                forFramework.push_back (&e->frameworkMapFeature);
            else
                forFramework.push_back (*f);
        }
        forFramework.push_back (nullptr);
    }

    kv::setInstantiatingReport (e != nullptr ? &e->report : nullptr);
    LV2_Handle h = framework()->instantiate (framework(), rate, bundle, forFramework.empty() ? features : forFramework.data());
    kv::takeInstantiatingReport(); // in case no processor took it

    if (e != nullptr)
        e->handle.store (h, std::memory_order_release); // nullptr frees the entry again
    return h;
}

void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    if (port == kEventInPort)
        if (auto* e = find (h))
            e->events = static_cast<const LV2_Atom_Sequence*> (data);
    framework()->connect_port (h, port, data);
}

void activate (LV2_Handle h)
{
    // The framework's client does nothing on activation; the processor
    // starts afresh with the next block (a host re-activates an instance to
    // reset it, Ardour before every export).
    if (auto* e = find (h))
        e->report.activated = true;
    if (framework()->activate != nullptr)
        framework()->activate (h);
}

void run (LV2_Handle h, uint32_t frames)
{
    if (auto* e = find (h))
    {
        e->report.fresh = false;
        const auto* seq = e->events;
        if (seq != nullptr && seq->atom.type == e->u.sequence && e->u.sequence != 0)
        {
            LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
            {
                if (ev->body.type != e->u.object && ev->body.type != e->u.blank)
                    continue;
                const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                if (obj->body.otype == e->u.position)
                    readPosition (*e, obj);
            }
        }
    }
    framework()->run (h, frames);
}

void deactivate (LV2_Handle h)
{
    if (framework()->deactivate != nullptr)
        framework()->deactivate (h);
}

void cleanup (LV2_Handle h)
{
    Entry* e = find (h);
    framework()->cleanup (h);
    if (e != nullptr)
    {
        e->events = nullptr;
        e->handle.store (nullptr, std::memory_order_release);
    }
}

const void* extensionData (const char* uri)
{
    return framework()->extension_data != nullptr ? framework()->extension_data (uri) : nullptr;
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || framework() == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor { framework()->URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return &descriptor;
}
