#include "support/TestIsolation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    pvtest::IsolateProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
