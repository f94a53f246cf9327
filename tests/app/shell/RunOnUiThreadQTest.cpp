/*
 * Checks CQuillonEditApp::RunOnUiThread, which runs a callable on the user-interface thread for a
 * worker thread and hands back its int result. A hundred workers must each get their own answer
 * while a modal dialog runs its nested loop. A plain function must receive its intptr_t argument.
 * A call made on the user-interface thread itself must be refused with -1 without running the
 * callable.
 */
#include "app/shell/CQuillonEditApp.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "support/TestIsolation.h"

#include <atomic>
#include <thread>
#include <vector>

class RunOnUiThreadQTest : public QObject {
    Q_OBJECT
private slots:
    void workersAllReturnWhileAModalDialogIsOpen() {
        CQuillonEditApp app;
        constexpr int kWorkers = 100;
        std::vector<int> results(kWorkers, -1);
        std::atomic<int> done{0};
        std::atomic<int> offThread{0};
        int runs = 0; // touched on the user-interface thread only
        std::vector<std::thread> workers;

        QDialog dialog;
        // The workers start only once exec runs, so every call has to be served by the dialog's
        // nested loop.
        QTimer::singleShot(0, &dialog, [&] {
            for (int i = 0; i < kWorkers; ++i) {
                workers.emplace_back([&, i] {
                    results[size_t(i)] = app.RunOnUiThread([&, i] {
                        if (QThread::currentThread() != qApp->thread())
                            ++offThread;
                        ++runs;
                        return i * 3;
                    });
                    ++done;
                });
            }
            auto* poll = new QTimer(&dialog);
            // Closes the dialog once all workers have returned; the threads are joined after exec.
            connect(poll, &QTimer::timeout, &dialog, [&] {
                if (done == kWorkers)
                    dialog.accept();
            });
            poll->start(10);
        });
        dialog.exec();
        for (std::thread& t : workers)
            t.join();

        QCOMPARE(runs, kWorkers);
        QCOMPARE(offThread.load(), 0);
        for (int i = 0; i < kWorkers; ++i)
            QCOMPARE(results[size_t(i)], i * 3);
    }

    void plainFunctionGetsItsArgument() {
        CQuillonEditApp app;
        std::atomic<int> result{0};
        std::thread worker(
            [&] { result = app.RunOnUiThread([](std::intptr_t arg) { return int(arg) + 1; }, 41); });
        // QTRY_COMPARE keeps the event loop turning, so the call can be served while the test
        // waits.
        QTRY_COMPARE(result.load(), 42);
        worker.join();
    }

    void callFromTheUiThreadIsRefused() {
        CQuillonEditApp app;
        bool ran = false;
        QCOMPARE(app.RunOnUiThread([&] {
            ran = true;
            return 7;
        }),
                 -1);
        QVERIFY(!ran);
    }
};

PV_QTEST_MAIN(RunOnUiThreadQTest)
#include "RunOnUiThreadQTest.moc"
