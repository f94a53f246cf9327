// A worker hands values to the event loop through the hand-over helper. Under ThreadSanitizer the
// hand-over itself must not be reported, while a race past it still is. Each case runs in a child
// process of its own, so a report ends only the child and its output can be read.

#include "platform/ThreadHandover.h"

#include <QByteArray>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs worker on a thread of its own while this thread's event loop runs until quit; true when
// check holds afterwards.
bool WithEventLoop(const std::function<void(QCoreApplication&)>& worker, const std::function<bool()>& check) {
    static int argc = 1;
    static char name[] = "handover";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::thread thread([&] { worker(app); });
    app.exec();
    thread.join();
    return check();
}

// Written by the worker before posting, read by the posted function.
bool WrittenBeforePosting() {
    std::string value;
    std::string seen;
    return WithEventLoop(
        [&](QCoreApplication& app) {
            value = "from the worker";
            platform::PostTo(&app, [&] {
                seen = value;
                app.quit();
            });
        },
        [&] { return seen == "from the worker"; });
}

// A posted function whose receiver goes before it runs is thrown away on the receiver's thread; what
// it holds was made by the worker. Only a relaxed flag, which orders nothing, says it was posted.
bool ThrownAway() {
    static int argc = 1;
    static char name[] = "handover";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> posted{false};
    bool ran = false;
    std::thread worker([&posted, &ran, target = receiver.get()] {
        platform::PostTo(target, [&ran, held = std::string(100, 'x')] { ran = !held.empty(); });
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed))
        std::this_thread::yield();
    receiver.reset();
    worker.join();
    return !ran;
}

// The worker waits for a result computed on the event loop's thread, then reads what it wrote.
bool RunAndWaitHandsBack() {
    int shared = 0;
    int answer = 0;
    int read = 0;
    return WithEventLoop(
        [&](QCoreApplication& app) {
            answer = platform::RunAndWait(&app, [&] {
                shared = 7;
                return 6;
            });
            read = shared;
            platform::PostTo(&app, [&app] { app.quit(); });
        },
        [&] { return answer == 6 && read == 7; });
}

// The worker writes after posting: a real race with the posted function's read.
[[maybe_unused]] bool WrittenAfterPosting() {
    int value = 0;
    int seen = -1;
    return WithEventLoop(
        [&](QCoreApplication& app) {
            platform::PostTo(&app, [&] {
                seen = value;
                app.quit();
            });
            value = 1;
        },
        [&] { return seen >= 0; });
}

// The worker fills a buffer after posting and the posted function copies it into a QByteArray: the
// racing read is inside Qt's code, on memory that is ours.
[[maybe_unused]] bool CopiedByQtAfterPosting() {
    std::vector<char> bytes(64, 'a');
    QByteArray seen;
    return WithEventLoop(
        [&](QCoreApplication& app) {
            platform::PostTo(&app, [&] {
                seen = QByteArray(bytes.data(), qsizetype(bytes.size()));
                app.quit();
            });
            std::fill(bytes.begin(), bytes.end(), 'b');
        },
        [&] { return seen.size() == 64; });
}

// The children read the project's suppressions whatever the caller set, so a suppression wide enough
// to hide a race on our memory fails here.
[[maybe_unused]] void UseProjectSuppressions() {
#ifdef PV_SOURCE_DIR
    const char* given = std::getenv("TSAN_OPTIONS");
    std::string options = given ? given : "";
    options += std::string(options.empty() ? "" : ":") + "suppressions=" PV_SOURCE_DIR "/tests/tsan.supp";
    ::setenv("TSAN_OPTIONS", options.c_str(), 1);
#endif
}

[[maybe_unused]] bool ExitedNonZero(int status) {
    return !::testing::ExitedWithCode(0)(status);
}

} // namespace

TEST(ThreadHandover, HandOversAreNotReported) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    UseProjectSuppressions();
    const struct {
        const char* name;
        bool (*run)();
    } cases[] = {
        {"written before posting", WrittenBeforePosting},
        {"thrown away unrun", ThrownAway},
        {"run and wait", RunAndWaitHandsBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::exit(c.run() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

TEST(ThreadHandover, ARacePastTheHandOverIsReported) {
#ifndef PV_THREAD_SANITIZER
    GTEST_SKIP() << "needs the ThreadSanitizer build";
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    UseProjectSuppressions();
    const struct {
        const char* name;
        bool (*run)();
        const char* report;
    } cases[] = {
        {"written after posting", WrittenAfterPosting, "ThreadSanitizer: data race"},
        // "." also matches a line break here: the report's stack goes through the copy
        {"read inside Qt", CopiedByQtAfterPosting, "ThreadSanitizer: data race.*QByteArray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::exit(c.run() ? 0 : 1), ExitedNonZero, c.report);
    }
#endif
}
