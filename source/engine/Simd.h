#pragma once

// Four single-precision lanes for running the two channels (or two channels
// times two sections) of the chain side by side. Every operation rounds each
// lane exactly as the same scalar expression does: plain IEEE add, subtract,
// multiply and divide, no fused multiply-add, no reciprocal estimates. So a
// chain written lane by lane gives the scalar chain's result bit for bit.
//
// SSE2 intrinsics where the compiler has them (every x86-64), otherwise four
// plain floats, which give the same results (KV_SCALAR_LANES picks them on
// any machine, to check that they do).

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(KV_SCALAR_LANES)
 #include <emmintrin.h>
 #define KV_SIMD_SSE2 1
#else
 #define KV_SIMD_SSE2 0
 #include <cmath>
#endif

namespace kv
{

/** Four copies of a constant, aligned for a whole-register read. */
struct alignas (16) Splat
{
    float v[4];
};

constexpr Splat splat (float x) noexcept { return { { x, x, x, x } }; }

/** A table of constants read through a pointer the compiler cannot see
    through. Seen as a constant, each Splat would be built where it is used
    from a single float and a shuffle, two instructions every time; read from
    the table, it is one operand of the instruction that uses it. Call it in
    the function that uses the constants: the pointer is worked out once. */
template <typename Table>
inline const Table& opaque (const Table& t) noexcept
{
    const Table* p = &t;
#if defined(__GNUC__)
    asm ("" : "+r" (p));
#endif
    return *p;
}

/** The sign bit alone, in every lane. */
inline constexpr Splat kSignBit = splat (-0.0f);

#if KV_SIMD_SSE2

struct F4
{
    __m128 v;

    F4() noexcept = default;
    F4 (__m128 x) noexcept : v (x) {}
    F4 (const Splat& s) noexcept : v (_mm_load_ps (s.v)) {}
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
inline F4 absLanes (F4 a) noexcept { return _mm_andnot_ps (F4 (opaque (kSignBit)).v, a.v); }
/** The sign bit flipped, as unary minus does. */
inline F4 negLanes (F4 a) noexcept { return _mm_xor_ps (F4 (opaque (kSignBit)).v, a.v); }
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

/** Per lane: a < b ? x : +0. */
inline F4 whereLess (F4 a, F4 b, F4 x) noexcept { return _mm_and_ps (_mm_cmplt_ps (a.v, b.v), x.v); }
/** Per lane: a <= b ? x : +0. */
inline F4 whereLessEqual (F4 a, F4 b, F4 x) noexcept { return _mm_and_ps (_mm_cmple_ps (a.v, b.v), x.v); }


/** Lanes (p[0], p[1], 0, 0). */
inline F4 loadPair (const float* p) noexcept { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); }
/** Lanes 0 and 1 to p[0] and p[1]. */
inline void storePair (float* p, F4 a) noexcept { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (a.v)); }

/** Lanes (a0, b0, a1, b1). */
inline F4 interleaveLow (F4 a, F4 b) noexcept { return _mm_unpacklo_ps (a.v, b.v); }
/** Lanes (a2, b2, a3, b3). */
inline F4 interleaveHigh (F4 a, F4 b) noexcept { return _mm_unpackhi_ps (a.v, b.v); }
/** Lanes (a0, a2, b0, b2). */
inline F4 evenLanes (F4 a, F4 b) noexcept { return _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)); }
/** Lanes (a1, a3, b1, b3). */
inline F4 oddLanes (F4 a, F4 b) noexcept { return _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)); }
/** Lanes (a0, a0, a2, a2). */
inline F4 evenLanesTwice (F4 a) noexcept { return _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 2, 0, 0)); }

/** Lanes that are not finite (infinite or not a number) become +0. */
inline F4 finiteOrZero (F4 a) noexcept
{
    const __m128i e = _mm_set1_epi32 (0x7f800000);
    const __m128i bad = _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (a.v), e), e);
    return _mm_andnot_ps (_mm_castsi128_ps (bad), a.v);
}
/** Per lane: a > b ? a : b (so b where either is not a number). */
inline F4 maxLanes (F4 a, F4 b) noexcept { return _mm_max_ps (a.v, b.v); }
/** Per lane: a < b ? a : b (so b where either is not a number). */
inline F4 minLanes (F4 a, F4 b) noexcept { return _mm_min_ps (a.v, b.v); }
/** a < b in every lane. */
inline bool allLess (F4 a, F4 b) noexcept { return _mm_movemask_ps (_mm_cmplt_ps (a.v, b.v)) == 15; }
/** Some lane is a zero of either sign (or, with denormals read as zero, a denormal). */
inline bool anyZero (F4 a) noexcept { return _mm_movemask_ps (_mm_cmpeq_ps (a.v, _mm_setzero_ps())) != 0; }
/** The largest of the four lanes (lanes that are not numbers lose, as in maxLanes). */
inline float largestLane (F4 a) noexcept
{
    const F4 m = maxLanes (a, _mm_movehl_ps (a.v, a.v));
    return _mm_cvtss_f32 (maxLanes (m, _mm_shuffle_ps (m.v, m.v, 1)).v);
}

/** Four int32 lanes, for the indices that go with F4 lanes. */
struct I4
{
    __m128i v;

    I4() noexcept = default;
    I4 (__m128i x) noexcept : v (x) {}
    static I4 fill (int x) noexcept { return _mm_set1_epi32 (x); }
    static I4 of (int a, int b, int c, int d) noexcept { return _mm_setr_epi32 (a, b, c, d); }
    int lane0() const noexcept { return _mm_cvtsi128_si32 (v); }
    void store (int* p) const noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
};

inline I4 operator+ (I4 a, I4 b) noexcept { return _mm_add_epi32 (a.v, b.v); }
inline I4 operator- (I4 a, I4 b) noexcept { return _mm_sub_epi32 (a.v, b.v); }
/** Per lane: a < b ? x : 0. */
inline I4 whereLess (I4 a, I4 b, I4 x) noexcept { return _mm_and_si128 (_mm_cmplt_epi32 (a.v, b.v), x.v); }
/** True when a and b agree in every lane. */
inline bool allEqual (I4 a, I4 b) noexcept { return _mm_movemask_epi8 (_mm_cmpeq_epi32 (a.v, b.v)) == 0xffff; }
/** floorToInt lane by lane, for lanes within the int range. */
inline I4 floorLanes (F4 p) noexcept
{
    const __m128i t = _mm_cvttps_epi32 (p.v);
    const __m128 below = _mm_cmplt_ps (p.v, _mm_cvtepi32_ps (t)); // all ones (-1) where p < (float) (int) p
    return _mm_add_epi32 (t, _mm_castps_si128 (below));
}
/** (float) i lane by lane. */
inline F4 toFloat (I4 i) noexcept { return _mm_cvtepi32_ps (i.v); }
#else

struct F4
{
    float v[4];

    F4() noexcept = default;
    F4 (float a, float b, float c, float d) noexcept : v { a, b, c, d } {}
    F4 (const Splat& s) noexcept : v { s.v[0], s.v[1], s.v[2], s.v[3] } {}

    static F4 fill (float x) noexcept { return F4 (x, x, x, x); }
    static F4 of (float a, float b, float c, float d) noexcept { return F4 (a, b, c, d); }
    static F4 load (const float* p) noexcept { return F4 (p[0], p[1], p[2], p[3]); }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }
    float lane0() const noexcept { return v[0]; }
};

inline F4 operator+ (F4 a, F4 b) noexcept { return F4 (a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]); }
inline F4 operator- (F4 a, F4 b) noexcept { return F4 (a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]); }
inline F4 operator* (F4 a, F4 b) noexcept { return F4 (a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]); }
inline F4 operator/ (F4 a, F4 b) noexcept { return F4 (a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]); }
inline F4 lowHalves (F4 a, F4 b) noexcept { return F4 (a.v[0], a.v[1], b.v[0], b.v[1]); }
inline F4 highHalves (F4 a, F4 b) noexcept { return F4 (a.v[2], a.v[3], b.v[2], b.v[3]); }
inline F4 mixHalves (F4 a, F4 b) noexcept { return F4 (a.v[0], a.v[1], b.v[2], b.v[3]); }
inline F4 swapPairs (F4 a) noexcept { return F4 (a.v[1], a.v[0], a.v[3], a.v[2]); }
inline F4 absLanes (F4 a) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::fabs (a.v[i]);
    return r;
}
inline F4 negLanes (F4 a) noexcept { return F4 (-a.v[0], -a.v[1], -a.v[2], -a.v[3]); }
inline F4 firstLane (F4 a) noexcept { return F4 (a.v[0], a.v[0], a.v[0], a.v[0]); }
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
inline F4 whereLess (F4 a, F4 b, F4 x) noexcept { return selectLess (a, b, x, F4 (0.0f, 0.0f, 0.0f, 0.0f)); }
inline F4 whereLessEqual (F4 a, F4 b, F4 x) noexcept { return selectLessEqual (a, b, x, F4 (0.0f, 0.0f, 0.0f, 0.0f)); }

inline F4 loadPair (const float* p) noexcept { return F4 (p[0], p[1], 0.0f, 0.0f); }
inline void storePair (float* p, F4 a) noexcept { p[0] = a.v[0]; p[1] = a.v[1]; }
inline F4 interleaveLow (F4 a, F4 b) noexcept { return F4 (a.v[0], b.v[0], a.v[1], b.v[1]); }
inline F4 interleaveHigh (F4 a, F4 b) noexcept { return F4 (a.v[2], b.v[2], a.v[3], b.v[3]); }
inline F4 evenLanes (F4 a, F4 b) noexcept { return F4 (a.v[0], a.v[2], b.v[0], b.v[2]); }
inline F4 oddLanes (F4 a, F4 b) noexcept { return F4 (a.v[1], a.v[3], b.v[1], b.v[3]); }
inline F4 evenLanesTwice (F4 a) noexcept { return F4 (a.v[0], a.v[0], a.v[2], a.v[2]); }
inline F4 finiteOrZero (F4 a) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::isfinite (a.v[i]) ? a.v[i] : 0.0f;
    return r;
}
inline F4 maxLanes (F4 a, F4 b) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline F4 minLanes (F4 a, F4 b) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline bool allLess (F4 a, F4 b) noexcept { return a.v[0] < b.v[0] && a.v[1] < b.v[1] && a.v[2] < b.v[2] && a.v[3] < b.v[3]; }
inline bool anyZero (F4 a) noexcept { return a.v[0] == 0.0f || a.v[1] == 0.0f || a.v[2] == 0.0f || a.v[3] == 0.0f; }
inline float largestLane (F4 a) noexcept
{
    const float m0 = a.v[0] > a.v[2] ? a.v[0] : a.v[2], m1 = a.v[1] > a.v[3] ? a.v[1] : a.v[3];
    return m0 > m1 ? m0 : m1;
}


struct I4
{
    int v[4];

    static I4 fill (int x) noexcept { return { { x, x, x, x } }; }
    static I4 of (int a, int b, int c, int d) noexcept { return { { a, b, c, d } }; }
    int lane0() const noexcept { return v[0]; }
    void store (int* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
};

inline I4 operator+ (I4 a, I4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
inline I4 operator- (I4 a, I4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
inline I4 whereLess (I4 a, I4 b, I4 x) noexcept
{
    I4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] < b.v[i] ? x.v[i] : 0;
    return r;
}
inline bool allEqual (I4 a, I4 b) noexcept { return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3]; }
inline I4 floorLanes (F4 p) noexcept
{
    I4 r;
    for (int i = 0; i < 4; ++i)
    {
        const int t = (int) p.v[i];
        r.v[i] = p.v[i] < (float) t ? t - 1 : t;
    }
    return r;
}
inline F4 toFloat (I4 i) noexcept { return F4 ((float) i.v[0], (float) i.v[1], (float) i.v[2], (float) i.v[3]); }

#endif

} // namespace kv
