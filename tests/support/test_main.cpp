// The main of the core's tests: GoogleTest in a home of the process's own (private_home.h).

#include "support/private_home.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const tarvel::testing::PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
