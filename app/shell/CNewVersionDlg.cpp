/*
 * Builds a dialog with a wrapped plain-text message, a link control, a check box and an OK button.
 * Each exec() rebuilds the link and message from the product-site setting and m_strVersion, and
 * sets the check box from m_bDontShowAgain. The caller therefore sets those members before exec().
 * accept() copies the box back and, when it is ticked, turns the version check off in the
 * settings.
 */
#include "app/shell/CNewVersionDlg.h"

#include "app/widgets/CVektLinkCtrl.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CNewVersionDlg::CNewVersionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadString(IDS_NEW_VERSION_TITLE));
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_link = new CVektLinkCtrl(this);
    m_check = new QCheckBox(LoadString(IDS_DONT_SHOW_AGAIN), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_link);
    layout->addWidget(m_check);
    layout->addWidget(buttons);
}

int CNewVersionDlg::exec() {
    const QString site = ReadStringWithDefault(setting::ProductSite);
    // The link opens the downloads page, while its tool tip shows the download.php address; both
    // are built from the same site value.
    m_link->SetURL(site + QStringLiteral("/downloads"));
    m_link->SetLinkText(LoadString(IDS_NEW_VERSION_LINK));
    m_link->SetToolTipText(site + QStringLiteral("/download.php?product=latest"));
    // The version is shown as plain text, whatever the site sent.
    m_strMessage = LoadString(IDS_NEW_VERSION_MESSAGE).replace(QStringLiteral("%s"), m_strVersion);
    m_label->setText(m_strMessage);
    m_check->setChecked(m_bDontShowAgain);
    return QDialog::exec();
}

void CNewVersionDlg::accept() {
    // Only OK stores the choice. Closing the dialog any other way leaves both m_bDontShowAgain and
    // the setting as they were. An unticked box never writes the setting back on.
    m_bDontShowAgain = m_check->isChecked();
    if (m_bDontShowAgain)
        WriteSettingDword(setting::CheckVersion, 0);
    QDialog::accept();
}

#include "moc_CNewVersionDlg.cpp"
