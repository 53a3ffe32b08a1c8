// The undo history through the processor: 30 snapshots, no redo, one step per
// whole-setting operation.

#include "OpsFixture.h"

using namespace opsTest;

using UndoOps = ProcessorTest;

// With nothing recorded, undo must leave every value and the change counter untouched.
TEST_F (UndoOps, EmptyHistoryIsIgnored)
{
    const auto before = values (*proc);
    const int count = proc->changeCount.load();
    proc->undo();
    EXPECT_EQ (diff (values (*proc), before), "");
    EXPECT_EQ (proc->changeCount.load(), count);
    EXPECT_FALSE (proc->canUndo());
}

// B is stored before the factory load and the load leaves no B; undo restores the values and the
// preset name but keeps index 120 and the missing B, and raises the change counter by exactly one.
TEST_F (UndoOps, FactoryLoadIsUndoneButIndexAndForgottenBStay)
{
    proc->setParam ("glid", 0.7f);
    proc->setParam ("f1Cut", 999.0f);
    proc->storeB();
    proc->dice (KvorProcessor::Filter2);
    const auto before = values (*proc);
    const auto name = proc->getPresetName();

    proc->applyFactory (120);
    // Preset 120 sets glide to zero, so the later check for 0.7 shows that the value came from the
    // snapshot.
    EXPECT_EQ (proc->getParam ("glid"), 0.0f);
    const int count = proc->changeCount.load();

    proc->undo();

    EXPECT_EQ (diff (values (*proc), before, 1e-6f), "");
    EXPECT_EQ (proc->getParam ("glid"), 0.7f);
    EXPECT_EQ (proc->getPresetName(), name);
    EXPECT_EQ (proc->getPresetIndex(), 120);
    EXPECT_FALSE (proc->getHasB());
    EXPECT_EQ (proc->changeCount.load(), count + 1);

    // The engine snapshot follows at once.
    EXPECT_EQ (proc->glidePatch().f[0].cut, proc->currentPatch().f[0].cut);
}

// 31 clicks against a cap of 30: the snapshot from the first click, the state before any click, is
// dropped.
TEST_F (UndoOps, HistoryKeepsTheLastThirtySteps)
{
    std::vector<Values> afterClick;
    for (int i = 0; i < 31; ++i)
    {
        proc->dice (KvorProcessor::Allt);
        afterClick.push_back (values (*proc));
    }
    EXPECT_EQ (proc->undoStack.size(), 30u);

    int steps = 0;
    // The first undo pops the snapshot taken before click 31, which is afterClick[29]; the
    // thirtieth undo pops the one taken before click 2, which is afterClick[0].
    while (proc->canUndo())
    {
        proc->undo();
        ++steps;
        // Each step returns to the setting after the click before.
        EXPECT_EQ (diff (values (*proc), afterClick[(size_t) (30 - steps)], 1e-6f), "") << steps;
    }
    EXPECT_EQ (steps, 30);
    EXPECT_EQ (diff (values (*proc), afterClick[0], 1e-6f), ""); // the setting before the first click is gone
}

// Only dice pushes here: the knob moves, diceB and storeB after the first click add nothing, so
// undoing the second click lands on a state that still holds them.
TEST_F (UndoOps, KnobMovesAndBOperationsBetweenClicksAreNotSeparateSteps)
{
    proc->dice (KvorProcessor::Grus);
    proc->setParam ("mix", 0.3f);
    proc->diceB();
    proc->storeB();
    proc->setParam ("fb", 0.77f);
    const auto beforeSecond = values (*proc);
    EXPECT_EQ (proc->undoStack.size(), 1u);

    proc->dice (KvorProcessor::Grus);
    proc->undo();
    EXPECT_EQ (diff (values (*proc), beforeSecond, 1e-6f), "");
    EXPECT_EQ (proc->getParam ("mix"), 0.3f);
    EXPECT_TRUE (proc->getHasB());
}

TEST_F (UndoOps, EveryOperationRecordsExactlyOneStepBeforeItChanges)
{
    // B is stored first so that swapAB runs with both settings present.
    proc->storeB();
    struct Op { const char* name; std::function<void()> run; size_t steps; };
    const Op ops[] = {
        { "applyFactory", [&] { proc->applyFactory (17); }, 1 },
        { "dice", [&] { proc->dice (KvorProcessor::Mod); }, 1 },
        { "addModulation", [&] { proc->addModulation (8, 13); }, 1 },
        { "storeB", [&] { proc->storeB(); }, 0 },
        { "swapAB", [&] { proc->swapAB(); }, 1 },
        { "diceB", [&] { proc->diceB(); }, 0 },
        { "setParam", [&] { proc->setParam ("fb", 0.5f); }, 0 },
    };
    for (const auto& op : ops)
    {
        const auto before = values (*proc);
        const auto name = proc->getPresetName();
        const auto size = proc->undoStack.size();
        op.run();
        ASSERT_EQ (proc->undoStack.size(), size + op.steps) << op.name;
        if (op.steps == 1)
        {
            // The snapshot is the state from before the operation.
            proc->undo();
            EXPECT_EQ (diff (values (*proc), before, 1e-6f), "") << op.name;
            EXPECT_EQ (proc->getPresetName(), name) << op.name;
            // The operation runs again so the next entry starts from its result, not from the
            // undone state.
            op.run();
        }
    }
}

// The two dice steps must survive loading a chunk: setStateInformation neither adds a step nor
// empties the history.
TEST_F (UndoOps, RestoringAChunkNeitherRecordsNorClears)
{
    proc->dice (KvorProcessor::Dub);
    const auto chunk = state (*proc);
    proc->dice (KvorProcessor::Rytm);
    EXPECT_EQ (proc->undoStack.size(), 2u);
    proc->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (proc->undoStack.size(), 2u);
}
