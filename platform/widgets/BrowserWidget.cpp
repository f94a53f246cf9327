#include "platform/widgets/BrowserWidget.h"

#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QImage>
#include <QKeyEvent>
#include <QTextDocument>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> g_hostingInstalled{false};

const QUrl kPictureName(QStringLiteral("pv-picture:shown"));

bool IsOutsideLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
}

// The keys with which a browser walks its own history.
bool IsHistoryKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Back:
    case Qt::Key_Forward:
    case Qt::Key_HomePage:
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
        return e->modifiers().testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

} // namespace

void InstallBrowserHostingDefaults() {
    g_hostingInstalled = true;
}

BrowserHosting BrowserHostingDefaults() {
    if (g_hostingInstalled)
        return BrowserHosting{false, false, false};
    return BrowserHosting{};
}

BrowserWidget::BrowserWidget(QWidget* parent) : QTextBrowser(parent), m_hosting(BrowserHostingDefaults()) {
    setFrameShape(m_hosting.frame ? QFrame::StyledPanel : QFrame::NoFrame);
    setContextMenuPolicy(m_hosting.contextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    // Links are never followed by the text browser itself: an outside address would be fetched as
    // a page, and any other scheme handed to whatever the desktop runs for it.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        emit linkActivated(url);
        if (IsOutsideLink(url))
            QDesktopServices::openUrl(url);
        else if (m_hosting.browserInterface && (url.isRelative() || url.isLocalFile()))
            setSource(url);
    });
}

bool BrowserWidget::ShowPicture(const QString& path, const QSize& room) {
    m_picture = QImage();
    clear();
    std::string bytes;
    QImage image;
    if (path.isEmpty() || !ReadWholeFile(platform::PathBytes(path), bytes) ||
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
        return false;
    if (!room.isEmpty() && (image.width() > room.width() || image.height() > room.height()))
        image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture = image;
    document()->setDocumentMargin(0);
    setHtml(QStringLiteral("<div align=\"center\"><img src=\"%1\" width=\"%2\" height=\"%3\"></div>")
                .arg(kPictureName.toString())
                .arg(image.width())
                .arg(image.height()));
    return true;
}

QVariant BrowserWidget::loadResource(int type, const QUrl& name) {
    // An empty value would let Qt load the resource itself (a data: address decoded, a FIFO or a
    // device read on this thread): a refusal is an empty but present resource.
    const QVariant refused = QVariant(QByteArray());
    if (name == kPictureName)
        return type == QTextDocument::ImageResource && !m_picture.isNull() ? QVariant(m_picture) : refused;
    // Only local files: nothing is fetched from the network, nothing is taken from the address.
    const QUrl resolved = name.isRelative() ? document()->baseUrl().resolved(name) : name;
    if (!resolved.isLocalFile())
        return refused;
    // Read only when it is a regular file: a FIFO or device would hold the user-interface thread.
    std::string bytes;
    if (!ReadWholeFile(PathOfUrl(resolved), bytes))
        return refused;
    return QVariant(QByteArray::fromStdString(bytes));
}

void BrowserWidget::contextMenuEvent(QContextMenuEvent* e) {
    if (m_hosting.contextMenu) {
        QTextBrowser::contextMenuEvent(e);
        return;
    }
    e->accept();
}

void BrowserWidget::keyPressEvent(QKeyEvent* e) {
    if (!m_hosting.browserInterface && IsHistoryKey(e)) {
        e->accept();
        return;
    }
    QTextBrowser::keyPressEvent(e);
}

} // namespace platform

#include "moc_BrowserWidget.cpp"
