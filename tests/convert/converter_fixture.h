#pragma once
// Runs one converter on bytes through real files in a temporary folder, with the fake desktop
// counting hand-overs.

#include "convert/mod_tarvel.h"
#include "files/file_access.h"
#include "support/fake_desktop.h"
#include "support/temp_folder.h"
#include "support/thread_sanitizer.h"
#ifdef _WIN32
#include "files/system_calls.h"
#else
#include "support/faulty_system_calls.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::convert {

enum class Direction { kLfToCrLf, kCrLfToLf };

inline const char* Name(Direction direction) {
    return direction == Direction::kLfToCrLf ? "unix2dos" : "dos2unix";
}

// The kernels that a test converting whole files goes through: each one this processor runs, but
// under ThreadSanitizer only the fastest. A kernel is a function of its buffers alone, checked by
// the kernel tests and by these same tests in the other builds; what ThreadSanitizer looks at is
// the threads that read and write around it, which do the same whichever kernel converts, while
// each kernel more costs that build a minute or more of these tests.
inline std::vector<Kernels> KernelsToSweep() {
#if TARVEL_THREAD_SANITIZER
    return {BestKernels()};
#else
    return AvailableKernels();
#endif
}

class ConverterTest : public ::testing::Test {
protected:
    files::Result<Outcome> Convert(Direction direction, const std::string& in,
                                   const std::string& out,
                                   std::size_t buffer_size = files::FileAccess::kDefaultBufferSize,
                                   Kernels kernels = BestKernels()) {
        files::FileAccess files(calls_, buffer_size, file_threads_);
        ConvertServices services{files, desktop_, kernels};
        services.given_encoding = given_encoding_;
        services.add_final_line_break = add_final_line_break_;
        return direction == Direction::kLfToCrLf ? ConvertLfToCrLf(in, out, services)
                                                 : ConvertCrLfToLf(in, out, services);
    }

    // Converts bytes from a fresh input file and answers the output file's bytes.
    std::string ConvertBytes(Direction direction, const std::string& bytes,
                             std::size_t buffer_size = files::FileAccess::kDefaultBufferSize,
                             Kernels kernels = BestKernels()) {
        testing::WriteFile(in_, bytes);
        auto result = Convert(direction, in_, out_, buffer_size, kernels);
        EXPECT_TRUE(result) << result.error().Message();
        return testing::ReadFile(out_);
    }

    testing::TempFolder folder_;
#ifdef _WIN32
    // The real calls: the Windows file layer's faults are tested in tests/files/windows.
    files::WindowsSystemCalls calls_;
#else
    testing::FaultySystemCalls calls_;
#endif
    testing::FakeDesktop desktop_;
    // How an unmarked input is taken (--encoding); nothing: as bytes.
    std::optional<TextEncoding> given_encoding_ = std::nullopt;
    bool add_final_line_break_ = false;
    // Whether the files read ahead and write behind on one processor too.
    files::FileThreads file_threads_ = files::FileThreads::kUnlessOneProcessor;
    std::string in_ = folder_ / "in.txt";
    std::string out_ = folder_ / "out.txt";
};

} // namespace tarvel::convert
