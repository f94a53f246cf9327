#include "publish/BrowserControl.h"

#include "app/shell/StringTable.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent) {
    m_view = new QLabel(this);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setTextFormat(Qt::PlainText);
    m_view->setWordWrap(true);
    m_view->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

bool BrowserControl::Create(QWidget* parent, const QRect& rect) {
    if (!parent)
        return false;
    setParent(parent);
    setGeometry(rect);
    setMinimumSize(rect.size());
    show();
    return true;
}

void BrowserControl::Navigate(const QString& address) {
    if (address.isEmpty())
        return;
    QString path = address;
    if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(address);
        path = url.isLocalFile() ? url.toLocalFile() : QString();
    } else if (!address.startsWith(QLatin1Char('/'))) {
        path.clear(); // only local pictures are shown
    }
    QImage image;
    m_showsPicture = !path.isEmpty() && image.load(path);
    if (!m_showsPicture) {
        m_view->setPixmap(QPixmap());
        m_view->setText(LoadString(IDS_WORD_VERIFY_NO_PICTURE));
        return;
    }
    // The control's own size: the view is not laid out before its dialog is shown.
    const QSize room = (minimumSize().isEmpty() ? size() : minimumSize()) - QSize(4, 4);
    if (image.width() > room.width() || image.height() > room.height())
        image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_view->setText({});
    m_view->setPixmap(QPixmap::fromImage(image));
}
