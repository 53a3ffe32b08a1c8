#pragma once

// The whole audio path as one state record and free functions. The processor
// owns one Engine, prepares it, and hands it a parameter snapshot per block.

#include "../model/Patch.h"
#include "Crossover.h"
#include "Filter.h"
#include "Grus.h"
#include "Sources.h"
#include <cmath>
#include <vector>

namespace kv
{

/** What the host said about the time of this block. valid: the host reported
    its transport with this block; a block without a report goes on with the
    last reported tempo and playing state. A position is taken, in this order,
    from the absolute position, from bar and beat within the bar, or from the
    sample frame at the tempo. */
struct Transport
{
    bool valid = false;
    bool playing = false;
    bool hasBpm = false, hasPpq = false, hasBar = false, hasFrame = false; // the fields below that count
    double bpm = 120.0;
    double ppq = 0.0;          // absolute position in quarter notes
    double bar = 0.0;          // bar number, counted from 0
    double barBeat = 0.0;      // beats into the bar, in beat units
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;     // note value of a beat: 4 = quarter note, 8 = eighth
    double frame = 0.0;        // samples since the start of the timeline
};

/** Limits where host time enters the engine. A tempo that is not a finite
    number is ignored (the last one stays), a finite one is held within
    kMinBpm..kMaxBpm. A position that is not finite is ignored; a finite one,
    and the free clock, are held within +-kMaxPpq quarter notes (about 1900
    years at 999 bpm), so that every step, bar and cycle count the sources
    derive from it (at most 8 steps per quarter note) fits an int64 with room
    to spare. */
inline constexpr double kMinBpm = 1.0, kMaxBpm = 999.0;
inline constexpr double kMaxPpq = 1.0e12;

/** The host's position in quarter notes, or false if the transport gives
    none that is usable. bpm must be within kMinBpm..kMaxBpm. */
inline bool hostPosition (const Transport& t, double bpm, double sampleRate, double& ppq) noexcept
{
    double pos;
    if (t.hasPpq && std::isfinite (t.ppq))
        pos = t.ppq;
    else if (t.hasBar && std::isfinite (t.bar) && std::isfinite (t.barBeat)
             && t.beatsPerBar > 0.0 && t.beatsPerBar <= 1024.0 && t.beatUnit >= 1.0 && t.beatUnit <= 1024.0)
        pos = (t.bar * t.beatsPerBar + t.barBeat) * (4.0 / t.beatUnit);
    else if (t.hasFrame && std::isfinite (t.frame) && sampleRate > 0.0)
        pos = t.frame / sampleRate * (bpm / 60.0);
    else
        return false;

    if (! std::isfinite (pos))
        return false;
    ppq = clampTo (pos, -kMaxPpq, kMaxPpq);
    return true;
}

/** Smoothed control values (cutoffs as log2 Hz, echo delay in samples), in
    the order of the matrix's Targets, which the engine glides in lanes. */
struct Smoothed
{
    float cut1 = 0.0f, cut2 = 0.0f, res1 = 0.0f, res2 = 0.0f, morph1 = 0.0f, morph2 = 0.0f;
    float fb = 0.0f, grit = 0.0f, dub = 0.0f, vol = 0.0f, pan = 0.0f, width = 0.0f, mix = 0.0f;
    float echoDelay = 0.0f;
};
static_assert (sizeof (Smoothed) == 14 * sizeof (float), "Smoothed: fourteen floats, nothing between");

/** Per-channel state of the chain outside the voices. */
struct ChannelState
{
    float dcPrev = 0.0f, dcOut = 0.0f, toneLp = 0.0f, echoLow = 0.0f;
    Crossover bassXover, splitXover;
};

/** Per-chunk values kept while their inputs stay the same (NaN keys: nothing kept yet). */
struct VoiceCache
{
    bool valid = false;
    int type = 0;
    float cut = 0.0f, res = 0.0f, morph = 0.0f, sr = 0.0f;
    VoiceCoefs coefs;
};

struct GritCache
{
    int type = -1;
    float amount = NAN;
    GritShape shape;
};

struct ChunkCache
{
    float log2In[2] = { NAN, NAN }, log2Out[2] = {};
    float cut1Log = NAN, cut1Hz = 0.0f, cut2Log = NAN, cut2Hz = 0.0f;
    VoiceCache voice[2];
    GritCache grit, gritBetween;

    // per block: values of the rate, the echo tone, bass lock and split frequency
    float rateKey = NAN, lowB = 0.0f, c16 = 0.0f, ce16 = 0.0f;
    float toneKey = NAN, toneA = 0.0f;
    float bassKey = NAN, bassG = 0.0f;
    float splitKey = NAN, splitG = 0.0f;
};

struct Engine
{
    double sampleRate = 48000.0;
    float sampleRateF = 48000.0f;
    double clockPpq = 0.0;
    double bpm = 120.0; // tempo of the current block, set by startBlock

    // The host's last report: a block without one goes on from here.
    double hostBpm = 120.0;
    bool hostPlaying = false;

    // Results of the last block, published by the processor.
    double ppqBlock = 0.0;
    float sources[9] = {};
    float cutHz[2] = {};
    float inPeak = 0.0f, outPeak = 0.0f; // largest magnitude in and out (numbers only)

    Filter voices[4]; // channel 0 filter 1, channel 0 filter 2, channel 1 filter 1, channel 1 filter 2
    ChannelState ch[2];
    std::vector<float> echoLine[2];
    int echoPos = 0;

    Smoothed smoothed;
    float bassG = 0.0f, splitG = 0.0f;
    bool snapControls = true;

    SourceState src;
    ChunkCache cache;
};

/** Allocates the echo lines for this rate and clears every state (not the LFO phases or the clock). */
void prepare (Engine& e, double sampleRate);

/** Reads the transport, advances the musical clock and returns the block
    position. While the host plays and reports a position, the block starts
    there; otherwise it starts where the clock is. Either way the clock then
    runs on by the block at the tempo. */
inline double startBlock (Engine& e, const Transport& t, int numSamples)
{
    if (t.valid)
    {
        if (t.hasBpm && std::isfinite (t.bpm))
            e.hostBpm = clampTo (t.bpm, kMinBpm, kMaxBpm);
        e.hostPlaying = t.playing;
    }
    const double bpm = e.hostBpm;
    e.bpm = bpm;

    double pos = 0.0;
    const bool fromHost = t.valid && e.hostPlaying && hostPosition (t, bpm, e.sampleRate, pos);
    e.ppqBlock = fromHost ? pos : e.clockPpq;
    e.clockPpq = clampTo (e.ppqBlock + numSamples * bpm / 60.0 / e.sampleRate, -kMaxPpq, kMaxPpq);
    return e.ppqBlock;
}

/** Processes one block in place with the given snapshot. No allocation, no locks. */
void renderBlock (Engine& e, const Patch& p, float* left, float* right, int numSamples);

/** Echo line length for a rate: trunc(4.2 * rate) + 8, worked out in single precision. */
int echoLength (double sampleRate) noexcept;

} // namespace kv
