/*
 * Shows the authorization dialog from the login worker. The dialog is built and run on the
 * user-interface thread, and its answer is returned as a bool. Only an address that
 * IsAuthorizationUrl accepts can be opened; the prompt is read and the answer is never written.
 */
#include "publish/OpenUrlAndWait.h"

#include "app/document/DocumentPrompts.h"
#include "app/editor/WorkerWait.h"
#include "app/shell/StringTable.h"
#include "publish/core/ServiceSettings.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

bool IsAuthorizationUrl(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const ServiceHost auth = ServiceSettings::Host(ServiceSettings::kPhotoAuthHost);
    return url.isValid() && url.scheme() == QLatin1String("https") &&
           url.host().compare(QString::fromStdString(auth.host), Qt::CaseInsensitive) == 0 &&
           url.port(443) == (auth.port > 0 ? auth.port : 443);
}

bool OpenUrlAndWait(void*, std::string& prompt, std::string&) {
    const QString address = QString::fromStdString(prompt);
    // The check is made once, before the dialog is built.
    const bool openable = IsAuthorizationUrl(prompt);
    return RunOnUserInterfaceThread([&address, openable] {
               QDialog dialog(QApplication::activeWindow());
               dialog.setObjectName(QStringLiteral("authorization"));
               dialog.setWindowTitle(LoadString(IDS_BLOG_AUTHORIZE_TITLE));
               auto* text = new QLabel(LoadString(IDS_BLOG_AUTHORIZE_TEXT), &dialog);
               text->setTextFormat(Qt::PlainText);
               text->setWordWrap(true);
               auto* buttons = new QDialogButtonBox(&dialog);
               QPushButton* open = buttons->addButton(LoadString(IDS_BLOG_AUTHORIZE_OPEN), QDialogButtonBox::ActionRole);
               open->setObjectName(QStringLiteral("authorize"));
               // A prompt that fails the check leaves "Authorize..." disabled, so nothing is
               // opened.
               open->setEnabled(openable);
               QPushButton* done =
                   buttons->addButton(LoadString(IDS_BLOG_AUTHORIZE_DONE), QDialogButtonBox::AcceptRole);
               done->setObjectName(QStringLiteral("complete"));
               // The Cancel button gets the object name "2".
               buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
               QObject::connect(open, &QPushButton::clicked, &dialog, [&address] { OpenWithDesktop(QUrl(address)); });
               QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
               QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
               auto* layout = new QVBoxLayout(&dialog);
               layout->addWidget(text);
               layout->addWidget(buttons);
               // Only the accept button gives 1; Cancel or closing the window gives 0.
               return dialog.exec() == QDialog::Accepted ? 1 : 0;
           }) == 1;
}
