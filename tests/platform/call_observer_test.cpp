// A misuse with no observer set is a programming error: a debug build stops on it, a release
// build answers the call's failure value.

#include "platform/common_dialogs.h"
#include "platform/global_memory.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "support/fake_desktop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace tarvel::platform {
namespace {

TEST(CallObserverTest, AMisuseWithoutAnObserverStopsADebugBuild) {
    testing::FakeDesktop desktop;
    GlobalMemory memory;
    Menus menus{desktop};
    Shell shell{memory, desktop};
    CommonDialogs dialogs{memory, desktop};
    std::array<std::uint8_t, 3> too_short{};

    EXPECT_DEBUG_DEATH(EXPECT_EQ(0, menus.DestroyMenu(Menus::kFirstHandle)), "DestroyMenu");
    EXPECT_DEBUG_DEATH(
        EXPECT_EQ(GlobalMemory::kFirstHandle, memory.GlobalFree(GlobalMemory::kFirstHandle)),
        "GlobalFree");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(shell.SHGetPathFromIDList(Shell::kFirstIdList, too_short)),
                       "SHGetPathFromIDList");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(0, dialogs.GetOpenFileNameA(too_short)), "GetOpenFileNameA");
}

} // namespace
} // namespace tarvel::platform
