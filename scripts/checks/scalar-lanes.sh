#!/bin/sh
# The engine's lanes without SSE2: builds the core tests with KV_SCALAR_LANES,
# which makes source/engine/Simd.h use its four plain floats instead of the
# SSE2 intrinsics (as on a machine without them), and runs them. The 600
# recorded render fingerprints of the factory presets, the per-sample
# reference chain and the lane tests must pass byte for byte, as they do with
# SSE2. Takes about 2.5 minutes on two cores (juce_core, the engine and the
# core tests, once), a few seconds when built.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD="$ROOT/build-scalar"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-DKV_SCALAR_LANES >/dev/null
cmake --build "$BUILD" --target kv_core_tests -j "$(nproc)"

"$BUILD/tests/kv_core_tests" --gtest_brief=1
