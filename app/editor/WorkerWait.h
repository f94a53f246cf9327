#pragma once

#include <QObject>

#include <functional>

// While work runs on a worker the program takes no input: clicks, keys and wheel turns are dropped,
// and the wait cursor shows.
class InputBlocker : public QObject {
public:
    InputBlocker();
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Runs work on a worker thread while the user-interface thread waits, its input blocked but its
// painting going on; returns work's result. A caller that is not the user-interface thread runs it
// itself.
bool RunOnWorkerAndWait(const std::function<bool()>& work);

// Runs fn on the user-interface thread and returns its result: directly there, else through the
// application's RunOnUiThread (a blocking queued call when there is no application object).
int RunOnUserInterfaceThread(const std::function<int()>& fn);
