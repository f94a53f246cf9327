#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace pvtest {

// Acts once on each modal dialog that opens while a command runs (polled every 10 ms, so it works
// inside the dialog's own event loop).
class ModalDriver : public QObject {
public:
    std::function<void(QWidget*)> onDialog;

    ModalDriver() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last || !onDialog)
                return;
            m_last = modal;
            onDialog(modal);
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

} // namespace pvtest
