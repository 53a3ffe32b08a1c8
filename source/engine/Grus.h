#pragma once

// The grit waveshaper: "Varm", "Hård", "Vik", "Bit". Memoryless.

namespace kv
{

/** Shapes x with the grit type (0..3, anything else acts as 0) at amount 0..1. */
float grusShape (int type, float x, float amount) noexcept;

} // namespace kv
