// The subfolders a job keeps open for a tree's copies: bounded, and let go of when the
// descriptors run short, so that keeping them never fails an open that would succeed without.

#include "files/file_access.h"
#include "files/output_subfolders.h"
#include "files/system_calls.h"
#include "support/temp_folder.h"
#include "ui/descriptor_share.h"
#include "ui/job_system_calls.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::ui {
namespace {

// Lowers the limit of open descriptors to what is open now, and restores it at the end.
class NoFreeDescriptors {
public:
    // Fills every free number up to the highest open one, so that no open can succeed.
    explicit NoFreeDescriptors(int highest_open) {
        for (;;) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                break;
            }
            fillers_.push_back(fd);
            if (fd >= highest_open) {
                break;
            }
        }
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur =
            static_cast<rlim_t>(fillers_.empty() ? highest_open : fillers_.back()) + 1;
        lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoFreeDescriptors() {
        setrlimit(RLIMIT_NOFILE, &saved_);
        for (const int fd : fillers_) {
            close(fd);
        }
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
    [[nodiscard]] bool lowered() const { return lowered_; }

private:
    std::vector<int> fillers_;
    rlimit saved_{};
    bool lowered_ = false;
};

class KeptFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, mkdir((folder_ / "out").c_str(), 0700));
        base_.emplace(std::move(files_.OpenFolder(folder_ / "out/")).value());
    }

    testing::TempFolder folder_;
    files::PosixSystemCalls real_;
    DescriptorShare share_;
    JobSystemCalls calls_{real_, share_, &kept_};
    files::FileAccess files_{calls_.calls()};
    files::OutputSubfolders kept_{4}; // after calls_, which its folders close through
    std::optional<files::OutputFolder> base_;
};

TEST_F(KeptFoldersTest, NoMoreFoldersThanItsCapacityStayOpenAndEachIsMadeOnce) {
    const std::vector<std::string> folders = {"a/", "a/b/", "a/b/c/", "d/", "e/", "a/"};
    for (const std::string& relative : folders) {
        SCOPED_TRACE(relative);
        files::Result<files::OutputFolder*> opened =
            kept_.Open(files_, *base_, relative, folder_ / ("out/" + relative));
        ASSERT_TRUE(opened) << opened.error().reason;
        EXPECT_LE(kept_.kept(), 4U);
        struct stat status {};
        EXPECT_EQ(0, fstatat(opened.value()->fd(), ".", &status, 0));
        EXPECT_TRUE(testing::Exists(folder_ / ("out/" + relative)));
    }
    EXPECT_EQ(4U, kept_.kept());
}

TEST_F(KeptFoldersTest, AShortageOfDescriptorsLetsGoOfAllButTheFolderInUse) {
    int highest = -1;
    files::OutputFolder* in_use = nullptr;
    for (const std::string relative : {"a/", "b/", "c/"}) {
        files::Result<files::OutputFolder*> opened =
            kept_.Open(files_, *base_, relative, folder_ / ("out/" + relative));
        ASSERT_TRUE(opened) << opened.error().reason;
        in_use = opened.value();
        highest = std::max(highest, in_use->fd());
    }
    ASSERT_EQ(3U, kept_.kept());
    share_.Going(); // the only job, and it goes on
    int fd = -1;
    {
        const NoFreeDescriptors full(highest);
        ASSERT_TRUE(full.lowered());
        ASSERT_EQ(-1, open("/dev/null", O_RDONLY | O_CLOEXEC)) << "the limit leaves no room";
        fd = calls_.Openat(in_use->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        EXPECT_GE(fd, 0) << "the open waited for nobody and got a folder's descriptor";
    }
    share_.Halted();
    EXPECT_EQ(1U, kept_.kept());
    struct stat status {};
    EXPECT_EQ(0, fstatat(in_use->fd(), ".", &status, 0)) << "the folder in use stays open";
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace
} // namespace tarvel::ui

#endif
