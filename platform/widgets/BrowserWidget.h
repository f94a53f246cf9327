#pragma once

#include <QImage>
#include <QTextBrowser>
#include <QUrl>

namespace platform {

// What a browser control shows of its own. A bare control has all three; the program's hosting turns
// them off so that hosted content looks like part of the program.
struct BrowserHosting {
    bool frame = true;            // a sunken border around the page
    bool contextMenu = true;      // its own menu on a right click
    bool browserInterface = true; // follows local links inside itself and walks its history by keys
};

// Installed once by the application's start-up: every browser control made afterwards has no frame,
// no context menu and no browser interface.
void InstallBrowserHostingDefaults();
// What a control made now gets: the installed hosting, or a bare control's before the install.
BrowserHosting BrowserHostingDefaults();

// The program's browser control: HTML and pictures from local files only; no script is run. A link
// to an outside page is handed to the desktop when it is http, https, ftp or mailto, never followed
// inside the control.
class BrowserWidget : public QTextBrowser {
    Q_OBJECT
public:
    // Takes the hosting in effect when it is made (BrowserHostingDefaults).
    explicit BrowserWidget(QWidget* parent = nullptr);

    // Shows a local picture, scaled down to fit the control's room when it is larger. False (and an
    // empty page) when it is not a regular file that decodes as a picture.
    bool ShowPicture(const QString& path, const QSize& room);

    // The picture ShowPicture shows, or a local regular file's bytes; anything else (another scheme,
    // a FIFO, a device, a file that cannot be read) is an empty resource that Qt does not load again.
    QVariant loadResource(int type, const QUrl& name) override;

    const BrowserHosting& Hosting() const { return m_hosting; }
    // The picture ShowPicture shows (null when none).
    const QImage& Picture() const { return m_picture; }

signals:
    void linkActivated(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    BrowserHosting m_hosting;
    QImage m_picture;
};

} // namespace platform
