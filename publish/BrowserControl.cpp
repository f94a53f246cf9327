#include "publish/BrowserControl.h"

#include "app/shell/StringTable.h"
#include "platform/widgets/BrowserWidget.h"

#include <QUrl>
#include <QVBoxLayout>

BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent) {
    // Made through the program's hosting: the start-up's install decides its frame, menu and interface.
    m_view = new platform::BrowserWidget(this);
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
    // The control's own size: the view is not laid out before its dialog is shown.
    const QSize room = (minimumSize().isEmpty() ? size() : minimumSize()) - QSize(4, 4);
    m_showsPicture = m_view->ShowPicture(path, room);
    if (!m_showsPicture)
        m_view->setPlainText(LoadString(IDS_WORD_VERIFY_NO_PICTURE));
}

#include "moc_BrowserControl.cpp"
