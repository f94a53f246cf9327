#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define PV_TSAN_MAIN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PV_TSAN_MAIN 1
#endif
#endif

#ifdef PV_TSAN_MAIN
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <utility>

// Qt's picture functions (scaling, format conversion) split a large picture over Qt's global thread
// pool and wait on a semaphore. The pool hands its jobs, their state and its own lists over under
// futex locks the thread checker cannot see, so each such call looks like a dozen races on memory
// only Qt touches. In the thread-checked tests those jobs run on the calling thread instead: the
// picture is still read and written by Qt's code, on a thread the checker follows. Only calls made
// from Qt's picture library are redirected; the program's own pools run as they do elsewhere.
void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const auto qtStart =
        reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (qtStart == nullptr) {
        std::fputs("QThreadPool::start(std::function) not found in Qt\n", stderr);
        std::abort();
    }
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname != nullptr &&
        std::strstr(caller.dli_fname, "libQt6Gui.so") != nullptr) {
        functionToRun();
        return;
    }
    qtStart(this, std::move(functionToRun), priority);
}
#endif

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
    const int failed = RUN_ALL_TESTS();
    // ctest runs a suite a process: one whose every case was skipped is reported as skipped
    const auto& run = *::testing::UnitTest::GetInstance();
    if (failed == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) {
        return PV_GTEST_ALL_SKIPPED; // ctest's SKIP_RETURN_CODE for these programs
    }
    return failed;
}
