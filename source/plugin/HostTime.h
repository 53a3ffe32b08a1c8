#pragma once

// The host's transport report of one block as the LV2 host sent it
// (time:Position), read by the plug-in's LV2 entry before the block runs.
// The framework's own play head keeps only part of it (no beat within the
// bar), so the entry reads the position objects itself and hands them to the
// processor here.

namespace kv
{

struct HostTimeReport
{
    // The host (re)activated the instance: it starts afresh with the next
    // block. Written by the entry's activate, read by the block; a host never
    // runs the two at once.
    bool activated = false;

    bool fresh = false; // a position came with this block
    bool hasSpeed = false, hasBpm = false, hasBeat = false, hasBar = false, hasBarBeat = false;
    bool hasBeatsPerBar = false, hasBeatUnit = false, hasFrame = false;
    double speed = 0.0, bpm = 0.0, beat = 0.0, bar = 0.0, barBeat = 0.0;
    double beatsPerBar = 0.0, beatUnit = 0.0, frame = 0.0;
};

/** The LV2 entry sets the report of the instance being made around the
    framework's instantiation (same thread); the processor's constructor takes
    it. Never used on the audio thread. */
void setInstantiatingReport (HostTimeReport* report) noexcept;
HostTimeReport* takeInstantiatingReport() noexcept;

} // namespace kv
