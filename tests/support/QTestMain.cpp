/*
 * Picks the Qt Test class named by the first argument, isolates the process, then runs that class
 * with the name removed from the arguments.
 */
#include "support/TestIsolation.h"

#include <QApplication>

#include <cstdio>
#include <vector>

// Runs the one Qt Test class named by the first argument; see PV_QTEST_MAIN.
int main(int argc, char** argv) {
    const pvtest::QTestRun run = argc >= 2 ? pvtest::SelectQTest(argv[1]) : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests in this program:\n%s", argv[0],
                     pvtest::RegisteredQTests().c_str());
        return 2;
    }
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int count = argc - 1;
    // Isolation comes before QApplication, so Qt reads the isolated home and platform settings.
    pvtest::IsolateProcess();
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return run(count, args.data());
}
