/*
 * Checks that a termination signal stops the Qt event loop, so the program returns normally and
 * its private temporary folder is removed. The parent test reruns this same test binary once per
 * signal with an environment variable set, which lets only the child test run. The child prints
 * its folder path, signals itself and returns from exec. The parent then checks the exit status
 * and that the folder is gone.
 */
#include "platform/QuitOnSignals.h"

#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kChildSignal = "PV_QUIT_TEST_SIGNAL";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// Run by the test below in a child process of this test program: makes its private temporary
// folder, names it, is sent the signal while its event loop runs, and must return normally.
TEST(QuitOnSignals, ChildQuitsItsLoop) {
    const char* signal = std::getenv(kChildSignal);
    if (!signal)
        GTEST_SKIP() << "run by SignalEndsTheProgramNormally";
    int argc = 1;
    char arg0[] = "child";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    platform::QuitOnTerminationSignals();
    std::printf("temporary folder: %s\n", platform::PrivateTempFolder().c_str());
    // stdout is a pipe to the parent and so is fully buffered; flushing before the signal keeps
    // the path line from being lost if the child dies.
    std::fflush(stdout);
    const int signo = std::atoi(signal);
    // A zero-delay single shot fires only once exec has started, so the signal arrives while the
    // loop runs.
    QTimer::singleShot(0, [signo] { ::kill(::getpid(), signo); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(platform::TerminationRequested());
}

TEST(QuitOnSignals, SignalEndsTheProgramNormally) {
    if (std::getenv(kChildSignal))
        GTEST_SKIP();
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        const std::string command = std::string(kChildSignal) + "=" + std::to_string(signo) +
                                    " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(::getpid()) +
                                    "/exe --gtest_filter=QuitOnSignals.ChildQuitsItsLoop";
        FILE* child = ::popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        const std::string marker = "temporary folder: ";
        std::string output;
        std::string folder;
        char line[4096];
        while (std::fgets(line, sizeof line, child)) {
            output += line;
            std::string text = line;
            if (text.rfind(marker, 0) == 0)
                folder = text.substr(marker.size(), text.find('\n') - marker.size());
        }
        const int status = ::pclose(child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal, not by returning\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.find("plumavista-"), folder.rfind('/') + 1) << folder;
        EXPECT_FALSE(Exists(folder)) << "the private temporary folder was removed: " << folder;
    }
}
