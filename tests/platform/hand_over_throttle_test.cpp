#include "platform/hand_over_throttle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarvel::platform {
namespace {

// A clock the test sets, counting how often it is read.
struct SetClock {
    HandOverThrottle::Clock clock() {
        return [this] {
            ++reads;
            return now_ms;
        };
    }
    std::int64_t now_ms = 50'000;
    int reads = 0;
};

class HandOverThrottleTest : public ::testing::Test {
protected:
    SetClock time_;
    HandOverThrottle throttle_{time_.clock()};
};

// A window that has never processed its events processes them at the first look, whatever the
// clock reads (it counts from any start): a close asked for before "Start" stops the run at its
// first entry.
TEST(HandOverThrottleFirstLookTest, FindsTheEventsDueWhateverTheClockReads) {
    for (const std::int64_t start_ms : {std::int64_t{0}, std::int64_t{3}, std::int64_t{50'000}}) {
        SCOPED_TRACE(start_ms);
        SetClock time;
        time.now_ms = start_ms;
        HandOverThrottle waiting(time.clock());
        EXPECT_TRUE(waiting.Due());
        HandOverThrottle handing_over(time.clock());
        EXPECT_TRUE(handing_over.HandOverDue());
    }
}

// After processing the events wait for the interval, not a millisecond more or less, however
// often a wait for the disk looks meanwhile.
TEST_F(HandOverThrottleTest, TheIntervalCountsFromTheLastProcessingNotFromTheLastLook) {
    throttle_.Processed();
    const std::int64_t processed_at = time_.now_ms;
    for (std::int64_t elapsed = 0; elapsed < HandOverThrottle::kEventInterval_ms; ++elapsed) {
        SCOPED_TRACE(elapsed);
        time_.now_ms = processed_at + elapsed;
        EXPECT_FALSE(throttle_.Due());
    }
    time_.now_ms = processed_at + HandOverThrottle::kEventInterval_ms;
    EXPECT_TRUE(throttle_.Due());
    EXPECT_TRUE(throttle_.Due()) << "a look that finds them due does not process them";
}

// A modal dialog's or menu's own loop processed the events: the interval starts again there.
TEST_F(HandOverThrottleTest, ProcessingElsewhereStartsTheIntervalAgain) {
    throttle_.Processed();
    time_.now_ms += 100;
    ASSERT_TRUE(throttle_.Due());
    throttle_.Processed();
    time_.now_ms += HandOverThrottle::kEventInterval_ms - 1;
    EXPECT_FALSE(throttle_.Due());
}

// Of a run's hand-overs only every 16th reads the clock, the others cost a counter; those that
// look find the events due once the interval has passed. Waits for the disk in between look at
// the clock themselves and do not move which hand-over looks next.
TEST_F(HandOverThrottleTest, OnlyEverySixteenthHandOverLooksAtTheClock) {
    struct Case {
        const char* name;
        std::int64_t step_ms; // the clock's advance at each hand-over
        bool waits_between;   // a wait for the disk looks after each hand-over
        std::vector<int> due; // the hand-overs that find the events due
    };
    const Case cases[] = {
        {"time flies", 100, false, {0, 16, 32}},
        {"time flies, waits between", 100, true, {0, 16, 32}},
        {"the clock stands still", 0, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClock time;
        HandOverThrottle throttle(time.clock());
        std::vector<int> due;
        for (int hand_over = 0; hand_over < 40; ++hand_over) {
            const int reads_before = time.reads;
            time.now_ms += c.step_ms;
            if (throttle.HandOverDue()) {
                due.push_back(hand_over);
                throttle.Processed();
            }
            if (static_cast<std::uint32_t>(hand_over) % HandOverThrottle::kClockEvery != 0) {
                EXPECT_EQ(reads_before, time.reads)
                    << "hand-over " << hand_over << " read the clock";
            }
            if (c.waits_between) {
                (void)throttle.Due();
            }
        }
        EXPECT_EQ(c.due, due);
    }
}

} // namespace
} // namespace tarvel::platform
