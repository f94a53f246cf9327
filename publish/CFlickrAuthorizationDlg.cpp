/*
 * A two-step authorization dialog: the first press of the default button opens the given https
 * address in the desktop browser and relabels the button, and the next press accepts.
 * ShowFlickrAuthorization runs the dialog on the user-interface thread, maps its result to 1 or 0
 * and turns that back into a bool.
 */
#include "publish/CFlickrAuthorizationDlg.h"

#include "app/editor/WorkerWait.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The button's label doubles as its state: OnAuthorize tells the second press from the first by
// this text.
const QString kComplete = QStringLiteral("Complete Authorization");

} // namespace

CFlickrAuthorizationDlg::CFlickrAuthorizationDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("176"));
    setWindowTitle(QStringLiteral("Flickr Authorization"));
    auto* first = new QLabel(QStringLiteral("Flickr requires your authorization before Plumavista can work with it. "), this);
    auto* second = new QLabel(QStringLiteral("Authorizing is a simple process which takes place in your browser. When "
                                             "you're finished, return to this window to complete authorization "
                                             "process and start working."),
                              this);
    for (QLabel* label : {first, second})
        label->setWordWrap(true);
    m_authorize = new QPushButton(QStringLiteral("Authorize..."), this);
    m_authorize->setObjectName(QStringLiteral("1063"));
    m_authorize->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("1135"));
    cancel->setAutoDefault(false);
    connect(m_authorize, &QPushButton::clicked, this, &CFlickrAuthorizationDlg::OnAuthorize);
    connect(cancel, &QPushButton::clicked, this, &CFlickrAuthorizationDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_authorize);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addLayout(buttons);
}

void CFlickrAuthorizationDlg::OnAuthorize() {
    if (m_authorize->text() == kComplete) {
        accept();
        return;
    }
    const QUrl url(QString::fromStdString(m_strUrl));
    // Only an https address is opened. With any other scheme nothing opens, yet the button still
    // moves on to completion.
    if (url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
    m_authorize->setText(kComplete);
}

bool ShowFlickrAuthorization(void*, const std::string& url) {
    // Capturing url by reference holds because the call hands back the lambda's result, so it
    // returns only after the dialog has closed.
    return RunOnUserInterfaceThread([&url] {
               CFlickrAuthorizationDlg dialog;
               dialog.m_strUrl = url;
               return dialog.exec() == QDialog::Accepted ? 1 : 0;
           }) == 1;
}

#include "moc_CFlickrAuthorizationDlg.cpp"
