#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace platform {
class BrowserWidget;
}

// The window of the word verification dialog that hosts the program's browser control, in which the
// service's challenge picture is shown. It shows one local picture only: an address that is not a
// local file is ignored, and a file that is not a picture shows a line saying so. Navigations always
// proceed; nothing is run or followed.
class BrowserControl : public QWidget {
    Q_OBJECT
public:
    explicit BrowserControl(QWidget* parent = nullptr);

    // Places the control in the parent at the rectangle and shows it; false without a parent.
    bool Create(QWidget* parent, const QRect& rect);
    // Shows the local picture (a path or a file:// address); nothing for an empty address.
    void Navigate(const QString& address);

    bool ShowsPicture() const { return m_showsPicture; }
    platform::BrowserWidget* View() const { return m_view; }

private:
    platform::BrowserWidget* m_view = nullptr;
    bool m_showsPicture = false;
};
