#pragma once

// Four single-precision lanes for running the two channels (or two channels
// times two sections) of the chain side by side. Every operation rounds each
// lane exactly as the same scalar expression does: plain IEEE add, subtract,
// multiply and divide, no fused multiply-add, no reciprocal estimates. So a
// chain written lane by lane gives the scalar chain's result bit for bit.
//
// SSE2 intrinsics where the compiler has them (every x86-64), otherwise four
// plain floats, which give the same results.

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KV_SIMD_SSE2 1
#else
 #define KV_SIMD_SSE2 0
 #include <cmath>
#endif

namespace kv
{

#if KV_SIMD_SSE2

struct F4
{
    __m128 v;

    F4() noexcept = default;
    F4 (__m128 x) noexcept : v (x) {}
    static F4 fill (float x) noexcept { return _mm_set1_ps (x); }
    static F4 of (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    static F4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
    float operator[] (int i) const noexcept
    {
        alignas (16) float t[4];
        _mm_store_ps (t, v);
        return t[i];
    }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
};

inline F4 operator+ (F4 a, F4 b) noexcept { return _mm_add_ps (a.v, b.v); }
inline F4 operator- (F4 a, F4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
inline F4 operator* (F4 a, F4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
inline F4 operator/ (F4 a, F4 b) noexcept { return _mm_div_ps (a.v, b.v); }

/** Lanes (a0, a1, b0, b1). */
inline F4 lowHalves (F4 a, F4 b) noexcept { return _mm_movelh_ps (a.v, b.v); }
/** Lanes (a2, a3, b2, b3). */
inline F4 highHalves (F4 a, F4 b) noexcept { return _mm_movehl_ps (b.v, a.v); }

/** Lanes (a0, a1, b2, b3). */
inline F4 mixHalves (F4 a, F4 b) noexcept { return _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)); }
/** Lanes (a1, a0, a3, a2). */
inline F4 swapPairs (F4 a) noexcept { return _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 3, 0, 1)); }

/** Lane 0 in every lane. */
inline F4 firstLane (F4 a) noexcept { return _mm_shuffle_ps (a.v, a.v, 0); }
/** The sign bits of a flipped where signs has them set. */
inline F4 flipSigns (F4 a, F4 signs) noexcept { return _mm_xor_ps (a.v, signs.v); }

/** The sign bit cleared, as std::abs does. */
inline F4 absLanes (F4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }
/** The sign bit flipped, as unary minus does. */
inline F4 negLanes (F4 a) noexcept { return _mm_xor_ps (_mm_set1_ps (-0.0f), a.v); }
/** (float) (int) a, for lanes within the int range. */
inline F4 truncLanes (F4 a) noexcept { return _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)); }

/** a < b in both lanes 0 and 1. */
inline bool lanes01Less (F4 a, F4 b) noexcept { return (_mm_movemask_ps (_mm_cmplt_ps (a.v, b.v)) & 3) == 3; }

/** Per lane: a <= b ? x : y. */
inline F4 selectLessEqual (F4 a, F4 b, F4 x, F4 y) noexcept
{
    const __m128 m = _mm_cmple_ps (a.v, b.v);
    return _mm_or_ps (_mm_and_ps (m, x.v), _mm_andnot_ps (m, y.v));
}

/** Per lane: a < b ? x : y. */
inline F4 selectLess (F4 a, F4 b, F4 x, F4 y) noexcept
{
    const __m128 m = _mm_cmplt_ps (a.v, b.v);
    return _mm_or_ps (_mm_and_ps (m, x.v), _mm_andnot_ps (m, y.v));
}

#else

struct F4
{
    float v[4];

    static F4 fill (float x) noexcept { return { { x, x, x, x } }; }
    static F4 of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static F4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }
    float lane0() const noexcept { return v[0]; }
};

inline F4 operator+ (F4 a, F4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
inline F4 operator- (F4 a, F4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
inline F4 operator* (F4 a, F4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
inline F4 operator/ (F4 a, F4 b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3] } }; }
inline F4 lowHalves (F4 a, F4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
inline F4 highHalves (F4 a, F4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
inline F4 mixHalves (F4 a, F4 b) noexcept { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }
inline F4 swapPairs (F4 a) noexcept { return { { a.v[1], a.v[0], a.v[3], a.v[2] } }; }
inline F4 absLanes (F4 a) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::fabs (a.v[i]);
    return r;
}
inline F4 negLanes (F4 a) noexcept { return { { -a.v[0], -a.v[1], -a.v[2], -a.v[3] } }; }
inline F4 firstLane (F4 a) noexcept { return { { a.v[0], a.v[0], a.v[0], a.v[0] } }; }
inline F4 flipSigns (F4 a, F4 signs) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::signbit (signs.v[i]) ? -a.v[i] : a.v[i];
    return r;
}
inline F4 truncLanes (F4 a) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = (a.v[i] > -2147483648.0f && a.v[i] < 2147483648.0f) ? (float) (int) a.v[i] : 0.0f;
    return r;
}
inline bool lanes01Less (F4 a, F4 b) noexcept { return a.v[0] < b.v[0] && a.v[1] < b.v[1]; }
inline F4 selectLessEqual (F4 a, F4 b, F4 x, F4 y) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] <= b.v[i] ? x.v[i] : y.v[i];
    return r;
}
inline F4 selectLess (F4 a, F4 b, F4 x, F4 y) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] < b.v[i] ? x.v[i] : y.v[i];
    return r;
}

#endif

} // namespace kv
