#pragma once

// Shared constants of the engine: beat tables and the saturator.

namespace kv
{

/** Beats per LFO cycle, by the choices of lfoNBeats. */
inline constexpr double kBeats[8] = { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };

/** Beats per echo repeat, by the choices of dubTime. */
inline constexpr float kDubBeats[6] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f };

/** Formants 1..3 in Hz of the vowels A, E, I, O, U (the vowel filter's
    table; the editor's response curve reads the same one). */
inline constexpr float kVowelFormants[5][3] = {
    { 800.0f, 1150.0f, 2900.0f }, // A
    { 400.0f, 1600.0f, 2700.0f }, // E
    { 280.0f, 2250.0f, 2900.0f }, // I
    { 450.0f, 800.0f, 2830.0f },  // O
    { 325.0f, 700.0f, 2530.0f },  // U
};

/** Steps per beat, by the rate choices of the rhythm generators and the step sequencer. */
inline constexpr int kEuRate[5] = { 4, 2, 6, 8, 3 };

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

/** Highest value of softSat (172/171, its value at |x| = 4). */
inline constexpr float kSatCeil = 1.0058479f;

/** The saturator of the whole engine: odd, slope 1 at 0, exactly 1 at 3, flat
    beyond 4. The rational's single-precision value at +-4 is exactly kSatCeil,
    so the flat part could equally be had by limiting the argument. */
inline float softSat (float x) noexcept
{
    if (x < -4.0f)
        return -kSatCeil;
    if (x > 4.0f)
        return kSatCeil;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

/** floor() as an int for |p| < 2^31, without a library call. */
inline int floorToInt (float p) noexcept
{
    const int i = (int) p;
    return p < (float) i ? i - 1 : i;
}

template <typename T>
inline T clampTo (T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace kv
