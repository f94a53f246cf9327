#include "support/TestIsolation.h"

#include <gtest/gtest.h>

namespace {

// Every case starts from clean settings, whichever cases ran before it in the same program.
class CleanSettingsPerCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { pvtest::CleanSettings(); }
};

} // namespace

int main(int argc, char** argv) {
    pvtest::IsolateProcess();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanSettingsPerCase);
    return RUN_ALL_TESTS();
}
