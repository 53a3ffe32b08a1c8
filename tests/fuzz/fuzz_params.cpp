// Arbitrary values for a few parameters (NaN, infinities, denormals, huge
// numbers), set as a host would (normalised) or through the processor (plain),
// an arbitrary host position and tempo, then one block of 1 to 2048 arbitrary
// input samples: every output sample is finite and within the output
// limiter's bound.
//
// Input layout: one byte n (count of settings, at most 8), n settings of six
// bytes (parameter index, way, float), one byte of play head flags, the tempo
// and the position as doubles, two bytes of block size, then the input
// samples as floats, repeated to fill the block.

#include "FuzzRig.h"

#include <algorithm>
#include <cstring>

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool has (size_t n) const { return size - pos >= n; }
    uint8_t byte() { return has (1) ? data[pos++] : 0; }
    float number()
    {
        float f = 0.0f;
        if (has (4))
            std::memcpy (&f, data + pos, 4);
        pos += has (4) ? 4 : size - pos;
        return f;
    }
    double wide()
    {
        double d = 0.0;
        if (has (8))
            std::memcpy (&d, data + pos, 8);
        pos += has (8) ? 8 : size - pos;
        return d;
    }
};

/** A host's play head that says whatever the input says. */
struct AnyPlayHead : juce::AudioPlayHead
{
    uint8_t flags = 0;
    double bpm = 120.0, ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if ((flags & 1) == 0)
            return {};
        PositionInfo p;
        p.setIsPlaying ((flags & 2) != 0);
        if ((flags & 4) != 0)
            p.setBpm (bpm);
        if ((flags & 8) != 0)
            p.setPpqPosition (ppq);
        if ((flags & 16) != 0)
        {
            juce::int64 frames; // any frame count: the position's bits
            std::memcpy (&frames, &ppq, sizeof frames);
            p.setTimeInSamples (frames);
        }
        if ((flags & 32) != 0)
            p.setTimeSignature (TimeSignature { 1 + (flags >> 6), 4 << (flags & 3) });
        if ((flags & 64) != 0)
            p.setPpqPositionOfLastBarStart (ppq - bpm);
        return p;
    }
};

AnyPlayHead head;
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
    Reader in { data, size };

    const int settings = in.byte() % 9;
    for (int s = 0; s < settings; ++s)
    {
        auto* param = p.params[in.byte() % p.params.size()];
        const uint8_t way = in.byte();
        const float v = in.number();
        if (way % 3 == 0)
            param->setValueNotifyingHost (v);
        else if (way % 3 == 1)
            p.setParam (param->paramID, v);
        else
            static_cast<juce::AudioProcessorParameter*> (param)->setValue (v);
    }
    for (int i = 0; i < p.params.size(); ++i)
        if (! std::isfinite (p.params[i]->getValue()) || ! std::isfinite (r.plain[(size_t) i]->load()))
            kvfuzz::finding ("a parameter holds a value that is not finite");
    p.timerCallback();

    head.flags = in.byte();
    head.bpm = in.wide();
    head.ppq = in.wide();
    p.setPlayHead (&head);

    const int n = 1 + (int) (((unsigned) in.byte() | ((unsigned) in.byte() << 8)) % 2048);
    auto& buffer = r.block (n);
    const size_t samplesAt = in.pos;
    const size_t available = (size - std::min (size, samplesAt)) / 4;
    for (int c = 0; c < 2; ++c)
    {
        float* to = buffer.getWritePointer (c);
        if (available == 0)
        {
            std::fill (to, to + n, 0.0f);
            continue;
        }
        // The input's floats in order, repeated: sample k of the block (left
        // then right) is float k % available.
        size_t k = ((size_t) c * (size_t) n) % available;
        for (int i = 0; i < n;)
        {
            const int run = (int) std::min ((size_t) (n - i), available - k);
            std::memcpy (to + i, data + samplesAt + 4 * k, 4 * (size_t) run);
            i += run;
            k = 0;
        }
    }
    kvfuzz::processAndCheck (p, buffer);
    return 0;
}
