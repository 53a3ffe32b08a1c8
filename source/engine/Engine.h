#pragma once

// The whole audio path as one state record and free functions. The processor
// owns one Engine, prepares it, and hands it a parameter snapshot per block.

#include "../model/Patch.h"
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

struct Engine
{
    double sampleRate = 48000.0;
    float sampleRateF = 48000.0f;
    double clockPpq = 0.0;

    // Results of the last block, published by the processor.
    double ppqBlock = 0.0;
    float sources[9] = {};
    float cutHz[2] = {};

    std::vector<float> echoLine[2];
};

/** Allocates the echo lines for this rate and clears every state (not the LFO phases or the clock). */
void prepare (Engine& e, double sampleRate);

/** Reads the transport, advances the musical clock and returns the block position. */
double startBlock (Engine& e, const Transport& t, int numSamples);

/** Processes one block in place with the given snapshot. No allocation, no locks. */
void renderBlock (Engine& e, const Patch& p, float* left, float* right, int numSamples);

} // namespace kv
