#pragma once

#include <QTextBrowser>
#include <QUrl>

namespace platform {

// The program's browser control: HTML and pictures from local files only, no script, no context menu,
// no frame. Links are not followed inside the control; a link to an outside page is handed to the
// desktop when it is http, https, ftp or mailto.
class BrowserWidget : public QTextBrowser {
    Q_OBJECT
public:
    explicit BrowserWidget(QWidget* parent = nullptr);

    // Shows a local HTML file; its pictures are read from beside it. False when it cannot be read.
    bool ShowFile(const QString& path);

    QVariant loadResource(int type, const QUrl& name) override;

    // The object pages would reach as their "external" object (kept for the one hosted page).
    void SetExternal(QObject* external) { m_external = external; }
    QObject* External() const { return m_external; }

signals:
    void linkActivated(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QObject* m_external = nullptr;
};

// Settings every browser control of the program gets (application start-up).
void InstallBrowserHostingDefaults();
// The object handed to hosted pages as "external" (the application's; may be null).
void SetBrowserExternal(QObject* external);
QObject* BrowserExternal();

} // namespace platform
