/*
 * Lets the user-interface thread hand work to a worker and keep painting while it waits, with
 * input swallowed by an application-wide event filter. Calls made from other threads are sent back
 * to the user-interface thread.
 */
#include "app/editor/WorkerWait.h"

#include "app/shell/CQuillonEditApp.h"
#include "platform/ThreadHandover.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <thread>

InputBlocker::InputBlocker() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool InputBlocker::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Returning true drops the event before any widget sees it, for as long as the filter is
        // installed; paint, timer and queued events still pass.
        return true;
    default:
        return false;
    }
}

namespace {

bool OnUserInterfaceThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

} // namespace

bool RunOnWorkerAndWait(const std::function<bool()>& work) {
    if (!OnUserInterfaceThread())
        return work();
    InputBlocker blocker;
    // This local loop keeps events flowing, so windows repaint while the worker runs; it is the
    // worker's queued quit that ends it.
    QEventLoop loop;
    bool result = false;
    // The quit is queued to the loop, so a worker that ends before exec() starts is still seen.
    std::thread worker([&] {
        result = work();
        platform::PostTo(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    // Joined only after the loop has quit, so the thread object is never destroyed while still
    // joinable.
    worker.join();
    return result;
}

int RunOnUserInterfaceThread(const std::function<int()>& fn) {
    if (OnUserInterfaceThread() || !qApp)
        return fn();
    if (CQuillonEditApp* app = AfxGetApp())
        return app->RunOnUiThread(fn);
    return platform::RunAndWait(qApp, fn);
}
