/*
 * Builds the about box. A hand-painted picture sits above a vertical layout holding the version
 * line, the maker line, the site link and an OK button. The layout leaves an empty band of the
 * picture's height, and paintEvent draws the picture into it.
 */
#include "app/shell/CAboutDlg.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/AppResources.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/shell/VersionCheck.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 282;
constexpr int kPictureHeight = 82;

} // namespace

QString AboutVersionLine(const std::string& version) {
    int v[4];
    // When ParseVersion fails, the result is an empty string, so the version label stays blank
    // rather than showing partial numbers.
    if (!ParseVersion(v[0], v[1], v[2], v[3], version))
        return {};
    return FormatString(IDS_ABOUT_VERSION, v[0], v[1], v[2], v[3]);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadString(IDS_ABOUT_TITLE));
    InitAppResources();
    m_picture.load(QStringLiteral(":/bitmaps/149.png"));
    m_strVersion = AboutVersionLine(GetModuleVersion());

    m_version = new QLabel(m_strVersion, this);
    m_version->setAlignment(Qt::AlignCenter);
    auto* maker = new QLabel(LoadString(IDS_ABOUT_MAKER), this);
    maker->setAlignment(Qt::AlignCenter);
    m_link = new CVektLinkCtrl(this);
    const QString site = ReadStringWithDefault(setting::ProductSite);
    m_link->SetURL(site);
    m_link->SetLinkText(site);
    m_link->SetToolTipText(LoadString(IDS_ABOUT_LINK_TIP));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The picture's height plus its 5-pixel top offset from paintEvent keeps the labels below the
    // drawn picture.
    layout->addSpacing(kPictureHeight + 5);
    layout->addWidget(m_version);
    layout->addWidget(maker);
    layout->addWidget(m_link, 0, Qt::AlignHCenter);
    layout->addWidget(buttons);
    // The extra 10 pixels leave the 5-pixel offset on each side of the picture.
    setMinimumWidth(kPictureWidth + 10);
}

void CAboutDlg::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(QRect(5, 5, kPictureWidth, kPictureHeight), m_picture);
}

#include "moc_CAboutDlg.cpp"
