#pragma once
// The fixture of the main form's tests: the form as the window program builds it, on a scripted
// desktop, with real files behind the fault seam. Every Win32 call of its menus and dialogs is
// watched: a test that misuses one fails.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "support/call_recorder.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "ui/frm_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel::testing {

class FormTest : public ::testing::Test {
protected:
    ~FormTest() override { EXPECT_THAT(recorder_.misuses(), ::testing::IsEmpty()); }

    FaultySystemCalls calls_;
    FakeDesktop desktop_;
    files::FileAccess files_{calls_};
    dialogs::DialogPlatform dialog_platform_{desktop_};
    ui::FrmMain form_{ui::FormServices{desktop_, files_, dialog_platform_.services()}};
    CallRecorder recorder_{form_.menus(), dialog_platform_.memory(), dialog_platform_.shell(),
                           dialog_platform_.common_dialogs()};
};

} // namespace tarvel::testing
