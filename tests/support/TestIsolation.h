#pragma once

#include <string>

namespace pvtest {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and the documents
// folder at a fresh temporary tree, so no test reads or writes the real user's settings or data.
// Called once, first thing in main; the tree is removed at exit.
void IsolateProcess();

// The temporary root made by IsolateProcess (empty before it ran).
const std::string& IsolatedRoot();

// A new empty folder under the isolated root, for a test's own files.
std::string MakeScratchDir(const std::string& hint = "scratch");

// Empties the settings folder (XDG_CONFIG_HOME), so that nothing an earlier case stored there (a
// token, an account, a choice) is seen by the next. The GoogleTest main calls it before every case.
void CleanSettings();

// Qt Test programs hold every test class of one folder. Each class registers under the name of
// its file ("CAlbumsControlQTest"); the program's first argument picks the class to run, the rest
// are Qt Test's own options. The shared main isolates the process before the application exists.
using QTestRun = int (*)(int argc, char** argv);
bool RegisterQTest(const char* sourceFile, QTestRun run);

// The class registered under `name`, now the one running; null if there is none.
QTestRun SelectQTest(const std::string& name);

// Every registered name, for the program's usage text.
std::string RegisteredQTests();

// The name the program was started with, for a test that starts its own program again.
const std::string& RunningQTest();

} // namespace pvtest

#define PV_QTEST_MAIN(TestObject)                                                                    \
    namespace {                                                                                      \
    [[maybe_unused]] const bool TestObject##Registered =                                            \
        pvtest::RegisterQTest(__FILE__, [](int argc, char** argv) {                                  \
        TestObject tc;                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                   \
        return QTest::qExec(&tc, argc, argv);                                                        \
    });                                                                                              \
    }
