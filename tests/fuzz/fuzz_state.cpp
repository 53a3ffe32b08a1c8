// Arbitrary bytes as a saved chunk, restored into a processor in the state
// of a new instance. A restore never crashes, and never hangs (the run sets a
// time limit per input); a chunk it refuses changes nothing; a chunk it takes
// gives finite audio, and saving it is a fixed point.
//
// A new processor per input would spend the run constructing (the framework
// builds 111 parameter objects and their tree). Instead the one processor of
// the run is brought back to a new instance's state after every chunk it
// took: the new instance's chunk is restored (every parameter, name, index,
// scale and B, and the parameter tree as a whole, are replaced by a restore)
// and the audio engine is set to a copy of a new instance's prepared engine
// (filters, echo lines, smoothers, detectors, the clock and the LFO phases).
// A refused chunk changes nothing, so there is nothing to bring back. At
// start-up the run checks this once against a processor built new: the same
// observable state, the same chunk, and bit for bit the same audio.

#include "FuzzRig.h"

#include <climits>
#include <cstring>
#include <vector>

namespace
{
/** Everything a restore may change, read without building a chunk. */
struct Observed
{
    std::vector<float> values;
    juce::String name;
    int index = 0;
    float scale = 0.0f;
    bool hasB = false;
    std::vector<float> b;

    Observed (KvorProcessor& p, const std::vector<std::atomic<float>*>& plain)
    {
        values.reserve (plain.size());
        for (auto* v : plain)
            values.push_back (v->load());
        name = p.getPresetName();
        index = p.getPresetIndex();
        scale = p.getUiScale();
        hasB = p.getB (b);
    }

    bool operator== (const Observed& o) const
    {
        return values == o.values && name == o.name && index == o.index && scale == o.scale
               && hasB == o.hasB && (! hasB || b == o.b);
    }
};

/** A new instance's prepared engine, copied over the rig's after every chunk it took. */
kv::Engine& newEngine()
{
    static kv::Engine* e = []
    {
        KvorProcessor p;
        p.prepareToPlay (48000.0, 2048);
        return new kv::Engine (p.engine);
    }();
    return *e;
}

void backToNew (kvfuzz::Rig& r)
{
    kvfuzz::restore (r.proc, r.fresh);
    r.proc.engine = newEngine(); // same sizes: copies into the echo lines it has
}

void testBlock (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.getWritePointer (c)[i] = 0.5f * std::sin (0.05f * (float) (i + 7 * c));
}

/** The rig, taken far from new and brought back, is a new instance. */
void checkBackToNewIsNew (kvfuzz::Rig& r)
{
    auto& p = r.proc;
    p.applyFactory (42);
    p.storeB();
    p.diceB();
    p.setUiScale (0.8f);
    p.setParam ("glid", 0.4f);
    p.setParam ("dub", 0.9f);
    p.setParam ("lfo1Sync", 0.0f);
    for (int b = 0; b < 20; ++b)
    {
        testBlock (r.block (2048));
        kvfuzz::processAndCheck (p, r.buffer);
    }
    backToNew (r);

    KvorProcessor made;
    made.prepareToPlay (48000.0, 2048);
    std::vector<std::atomic<float>*> plain;
    for (auto* param : made.params)
        plain.push_back (made.apvts.getRawParameterValue (param->paramID));
    const Observed back (p, r.plain), fresh (made, plain);
    if (! (back == fresh) || kvfuzz::save (p) != kvfuzz::save (made))
    {
        std::fprintf (stderr, "values %d name %d index %d scale %d b %d chunk %d\n", back.values == fresh.values,
                      back.name == fresh.name, back.index == fresh.index, back.scale == fresh.scale, back.hasB == fresh.hasB,
                      kvfuzz::save (p) == kvfuzz::save (made));
        kvfuzz::finding ("the processor brought back to a new instance's state differs from a new instance");
    }

    juce::AudioBuffer<float> other (2, 2048);
    for (int b = 0; b < 4; ++b)
    {
        testBlock (r.block (2048));
        testBlock (other);
        kvfuzz::processAndCheck (p, r.buffer);
        kvfuzz::processAndCheck (made, other);
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (r.buffer.getReadPointer (c), other.getReadPointer (c), 2048 * sizeof (float)) != 0)
                kvfuzz::finding ("the processor brought back to a new instance's state sounds unlike a new instance");
    }
    backToNew (r);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    checkBackToNewIsNew (kvfuzz::rig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = kvfuzz::rig();
    auto& p = r.proc;
    const Observed before (p, r.plain);
    const int changes = p.changeCount.load();

    p.setStateInformation (data, (int) std::min<size_t> (size, INT_MAX));

    if (p.changeCount.load() == changes)
    {
        if (! (Observed (p, r.plain) == before))
            kvfuzz::finding ("a refused chunk changed the state");
        return 0;
    }

    auto& buffer = r.block (256);
    testBlock (buffer);
    kvfuzz::processAndCheck (p, buffer);

    const auto first = kvfuzz::save (p);
    kvfuzz::restore (p, first);
    if (kvfuzz::save (p) != first)
        kvfuzz::finding ("saving a restored chunk is not a fixed point");
    if (p.getUiScale() != 0.0f && ! (p.getUiScale() >= 0.55f && p.getUiScale() <= 1.0f))
        kvfuzz::finding ("a restored scale is outside the editor's range");

    backToNew (r); // the next input starts from a new instance's state
    return 0;
}
