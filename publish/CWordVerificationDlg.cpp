/*
 * Builds the word-verification dialog: the constructor lays out the texts, link, picture control,
 * word field and buttons. OnInitDialog copies the public fields into the controls before exec, and
 * accept or reject copies the typed word back before the dialog closes.
 */
#include "publish/CWordVerificationDlg.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/BrowserControl.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The picture's place in the dialog's client area.
const QRect kPictureRect(12, 170, 258, 110);

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

bool IsWebAddress(const QString& address) {
    // StrictMode rejects malformed addresses rather than repairing them.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Both a host and an http or https scheme are required, so an address such as "mailto:x" or
    // "file:/tmp" gives no link.
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

} // namespace

CWordVerificationDlg::CWordVerificationDlg(QWidget* parent) : QDialog(parent) {
    // With IDD 165 the object name is "IDD_165".
    setObjectName(QStringLiteral("IDD_%1").arg(IDD));
    setWindowTitle(LoadString(IDS_WORD_VERIFY_TITLE));
    m_link = new CVektLinkCtrl(this);
    m_link->setObjectName(QString::number(IDC_LINK));
    m_link->SetLinkText(LoadString(IDS_WORD_VERIFY_LINK));
    m_browser = new BrowserControl(this);
    // The control is at least the picture's 258 by 110 pixels.
    m_browser->setMinimumSize(kPictureRect.size());
    m_word = new QLineEdit(this);
    m_word->setObjectName(QString::number(IDC_WORD));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWordVerificationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWordVerificationDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(LoadString(IDS_WORD_VERIFY_ABOVE), this));
    layout->addWidget(m_link, 0, Qt::AlignLeft);
    layout->addWidget(PlainLabel(LoadString(IDS_WORD_VERIFY_BELOW), this));
    layout->addWidget(PlainLabel(LoadString(IDS_WORD_VERIFY_PROMPT), this));
    layout->addWidget(m_browser, 0, Qt::AlignLeft);
    layout->addWidget(m_word);
    layout->addWidget(buttons);
    // 12 * 2 + 300 gives a fixed width of 324 pixels.
    setFixedWidth(kPictureRect.left() * 2 + 300);
}

void CWordVerificationDlg::OnInitDialog() {
    m_word->setText(m_strWord);
    // Without a picture the control still says that none could be loaded.
    m_browser->Navigate(m_strPicture.isEmpty() ? QStringLiteral("file:") : QUrl::fromLocalFile(m_strPicture).toString());
    // A prompt that is not a web address leaves the link without an address or tip.
    if (IsWebAddress(m_strPrompt)) {
        m_link->SetURL(m_strPrompt);
        m_link->SetToolTipText(m_strPrompt);
    }
    m_word->setFocus();
}

int CWordVerificationDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CWordVerificationDlg::accept() {
    m_strWord = m_word->text();
    QDialog::accept();
}

void CWordVerificationDlg::reject() {
    // The word is copied before QDialog::reject, so it is already set when exec returns.
    m_strWord = m_word->text();
    QDialog::reject();
}

#include "moc_CWordVerificationDlg.cpp"
