#include "platform/widgets/BrowserWidget.h"

#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

QObject* g_external = nullptr;
bool g_defaultsInstalled = false;

bool IsOutsideLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
}

} // namespace

void InstallBrowserHostingDefaults() {
    g_defaultsInstalled = true;
}

void SetBrowserExternal(QObject* external) {
    g_external = external;
}

QObject* BrowserExternal() {
    return g_external;
}

BrowserWidget::BrowserWidget(QWidget* parent) : QTextBrowser(parent), m_external(g_external) {
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        emit linkActivated(url);
        if (IsOutsideLink(url))
            QDesktopServices::openUrl(url);
    });
}

bool BrowserWidget::ShowFile(const QString& path) {
    std::string bytes;
    if (!ReadWholeFile(platform::PathBytes(path), bytes))
        return false;
    const QFileInfo info(path);
    setSearchPaths({info.absolutePath()});
    document()->setBaseUrl(QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/')));
    setHtml(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    return true;
}

QVariant BrowserWidget::loadResource(int type, const QUrl& name) {
    // Only local files: nothing is fetched from the network.
    if (!name.isRelative() && !name.isLocalFile() && name.scheme() != QLatin1String("qrc"))
        return {};
    // A picture named by the page is read only when it is a regular file: a FIFO or device would
    // hold the user-interface thread.
    const QUrl resolved = name.isRelative() ? document()->baseUrl().resolved(name) : name;
    if (resolved.isLocalFile()) {
        const QFileInfo info(resolved.toLocalFile());
        if (info.exists() && !info.isFile())
            return {};
    }
    return QTextBrowser::loadResource(type, name);
}

void BrowserWidget::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
}

} // namespace platform
