#pragma once

// The whole audio path as one state record and free functions. The processor
// owns one Engine, prepares it, and hands it a parameter snapshot per block.

#include "../model/Patch.h"
#include "Crossover.h"
#include "Filter.h"
#include "Sources.h"
#include <cmath>
#include <vector>

namespace kv
{

/** What the host's play head said about this block. */
struct Transport
{
    bool valid = false;   // a play head with a position exists
    bool playing = false;
    bool hasBpm = false;
    double bpm = 120.0;
    bool hasPpq = false;
    double ppq = 0.0;
};

/** Smoothed control values (cutoffs as log2 Hz, echo delay in samples). */
struct Smoothed
{
    float cut1 = 0.0f, cut2 = 0.0f, res1 = 0.0f, res2 = 0.0f, morph1 = 0.0f, morph2 = 0.0f;
    float fb = 0.0f, grit = 0.0f, dub = 0.0f, vol = 0.0f, pan = 0.0f, width = 0.0f, mix = 0.0f;
    float echoDelay = 0.0f;
};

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

struct ChunkCache
{
    float log2In[2] = { NAN, NAN }, log2Out[2] = {};
    float cut1Log = NAN, cut1Hz = 0.0f, cut2Log = NAN, cut2Hz = 0.0f;
    VoiceCache voice[2];
};

struct Engine
{
    double sampleRate = 48000.0;
    float sampleRateF = 48000.0f;
    double clockPpq = 0.0;
    double bpm = 120.0; // tempo of the current block, set by startBlock

    // Results of the last block, published by the processor.
    double ppqBlock = 0.0;
    float sources[9] = {};
    float cutHz[2] = {};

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

/** Reads the transport, advances the musical clock and returns the block position. */
double startBlock (Engine& e, const Transport& t, int numSamples);

/** Processes one block in place with the given snapshot. No allocation, no locks. */
void renderBlock (Engine& e, const Patch& p, float* left, float* right, int numSamples);

/** Echo line length for a rate: trunc(4.2 * rate) + 8, worked out in single precision. */
int echoLength (double sampleRate) noexcept;

} // namespace kv
