// Every factory preset loads and renders finite, bounded audio through the processor.

#include "OpsFixture.h"
#include "model/Factory.h"

using namespace opsTest;

using FactoryRender = ProcessorTest;

// The output stage's soft limiter never passes 0.8 + 0.2 * 172/171.
constexpr float kOutputBound = 1.0011696f;

TEST_F (FactoryRender, AllPresetsRenderFiniteBoundedAudio)
{
    for (int i = 0; i < (int) kv::factoryList().size(); ++i)
    {
        SCOPED_TRACE (i);
        proc->applyFactory (i);
        proc->prepareToPlay (48000.0, 256); // each preset from a clean engine
        const auto out = render (*proc, 24);
        float peak = 0.0f;
        bool finite = true;
        for (float v : out)
        {
            finite &= std::isfinite (v);
            peak = std::max (peak, std::abs (v));
        }
        ASSERT_TRUE (finite);
        EXPECT_LE (peak, kOutputBound);
        EXPECT_GT (peak, 0.0f); // the preset passes sound
    }
}
