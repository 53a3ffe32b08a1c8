// Arbitrary bytes as a saved chunk. A restore never crashes, and never hangs
// (the run sets a time limit per input); a chunk it refuses changes nothing;
// a chunk it takes gives finite audio, and saving it is a fixed point.

#include "FuzzRig.h"

#include <climits>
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
    int changes = 0;

    explicit Observed (KvorProcessor& p)
    {
        for (auto* param : p.params)
            values.push_back (p.getParam (param->paramID));
        name = p.getPresetName();
        index = p.getPresetIndex();
        scale = p.getUiScale();
        hasB = p.getB (b);
        changes = p.changeCount.load();
    }

    bool operator== (const Observed& o) const
    {
        return values == o.values && name == o.name && index == o.index && scale == o.scale
               && hasB == o.hasB && b == o.b && changes == o.changes;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kvfuzz::rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = kvfuzz::rig();
    auto& p = r.proc;
    const Observed before (p);

    p.setStateInformation (data, (int) std::min<size_t> (size, INT_MAX));

    const Observed after (p);
    if (after.changes == before.changes)
    {
        if (! (after == before))
            kvfuzz::finding ("a refused chunk changed the state");
        return 0;
    }

    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 7 * c)));
    kvfuzz::processAndCheck (p, buffer);

    const auto first = kvfuzz::save (p);
    kvfuzz::restore (p, first);
    if (kvfuzz::save (p) != first)
        kvfuzz::finding ("saving a restored chunk is not a fixed point");
    if (p.getUiScale() != 0.0f && ! (p.getUiScale() >= 0.55f && p.getUiScale() <= 1.0f))
        kvfuzz::finding ("a restored scale is outside the editor's range");

    kvfuzz::restore (p, r.fresh); // the next input starts from a new instance's state
    return 0;
}
