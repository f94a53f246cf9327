#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace pvtest {

// A fixture whose cases share one offscreen application, made before the suite's first case and
// ended after its last, so its font caches are released before exit. Cases of other suites in the
// same program run without one.
class ApplicationSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::signal(SIGPIPE, SIG_IGN); // a peer that hangs up is answered by an error, not a signal
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        Application() = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { Application().reset(); }

private:
    static std::unique_ptr<QApplication>& Application() {
        static std::unique_ptr<QApplication> app;
        return app;
    }
};

} // namespace pvtest
