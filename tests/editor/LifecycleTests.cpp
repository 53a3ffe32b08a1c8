// Opening and closing the editor many times on one processor, as a host
// does, with language switches whose rebuild sometimes arrives after the
// window is gone. Run under AddressSanitizer/LeakSanitizer by
// scripts/checks/asan.sh.

#include "EditorTestUtils.h"

TEST (EditorLifecycle, OpenClose100Times)
{
    kvtest::persistLanguage ("sv");
    KvorProcessor proc;

    for (int i = 0; i < 100; ++i)
    {
        auto* ed = proc.createEditorIfNeeded();
        ASSERT_NE (ed, nullptr);
        ASSERT_EQ (proc.getActiveEditor(), ed);

        auto* editor = dynamic_cast<KvorEditor*> (ed);
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (proc.editorsOpen.load(), 1); // the audio thread publishes its live values
        auto* content = editor->getContent();
        ASSERT_NE (content, nullptr);
        content->timerCallback();

        switch (i % 4)
        {
            case 1: // switch language and let the rebuild run
                editor->getToggle().onClick();
                kvtest::pumpMessages();
                break;
            case 2: // switch language and close before the rebuild runs
                editor->getToggle().onClick();
                break;
            case 3: // actions that replace the whole setting
                content->nextButton.onClick();
                content->kickButton.onClick();
                content->timerCallback();
                content->undoButton.onClick();
                content->about.setVisible (true);
                break;
            default:
                break;
        }

        proc.editorBeingDeleted (ed);
        delete ed;
        kvtest::pumpMessages();
        EXPECT_EQ (proc.getActiveEditor(), nullptr);
        EXPECT_EQ (proc.editorsOpen.load(), 0);
    }

    kvtest::persistLanguage ({});
}
