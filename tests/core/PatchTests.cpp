#include <gtest/gtest.h>
#include "model/Patch.h"

TEST (PatchIds, NumberedIdsAreOneBased)
{
    EXPECT_EQ (kv::fId (0, "Cut"), "f1Cut");
    EXPECT_EQ (kv::slotId (11, "Amt"), "m12Amt");
}
