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

} // namespace pvtest

// Qt Test main that isolates the process before the application object exists.
#define PV_QTEST_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv) {                                                                \
        pvtest::IsolateProcess();                                                                    \
        QApplication app(argc, argv);                                                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                     \
        TestObject tc;                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                   \
        return QTest::qExec(&tc, argc, argv);                                                        \
    }
