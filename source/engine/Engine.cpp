#include "Engine.h"

namespace kv
{

void prepare (Engine& e, double sampleRate)
{
    e.sampleRate = sampleRate;
    e.sampleRateF = (float) sampleRate;
    const auto len = (size_t) (4.2f * (float) sampleRate) + 8;
    for (auto& line : e.echoLine)
        line.assign (len, 0.0f);
}

double startBlock (Engine& e, const Transport& t, int numSamples)
{
    const double bpm = (t.valid && t.hasBpm) ? t.bpm : 120.0;
    if (t.valid && t.playing)
    {
        e.ppqBlock = t.hasPpq ? t.ppq : e.clockPpq;
        e.clockPpq = e.ppqBlock;
    }
    else
    {
        e.ppqBlock = e.clockPpq;
        e.clockPpq += numSamples * bpm / 60.0 / e.sampleRate;
    }
    return e.ppqBlock;
}

void renderBlock (Engine&, const Patch&, float*, float*, int)
{
    // pass-through until the chain lands
}

} // namespace kv
