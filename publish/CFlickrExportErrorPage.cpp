/*
 * An error page for the Flickr export wizard: a logo, a headline and two labels. OnSetActive fills
 * the labels from the wizard's Flickr client, or with unknown-error text when there is no sheet or
 * no recorded error.
 */
#include "publish/CFlickrExportErrorPage.h"

#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QVBoxLayout>

// The default page hands its own resource id, caption and headline to the general constructor.
CFlickrExportErrorPage::CFlickrExportErrorPage()
    : CFlickrExportErrorPage(204, QStringLiteral("Export Photos To Flickr - Error"),
                             QStringLiteral("There was an error during export your photos to Flickr")) {}

CFlickrExportErrorPage::CFlickrExportErrorPage(int resourceId, const QString& caption, const QString& headline)
    : FlickrWizardPage(resourceId, caption) {
    m_headline = MakeHeadline(headline, this);
    m_code = MakeLabel(QString(), this, "1082");
    m_message = MakeLabel(QString(), this, "1081");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLogo(this));
    layout->addWidget(m_headline);
    layout->addWidget(m_code);
    layout->addWidget(m_message);
    layout->addStretch();
}

void CFlickrExportErrorPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (sheet && sheet->m_flickr.HasError()) {
        m_code->setText(QStringLiteral("Error code: %1").arg(sheet->m_flickr.GetErrorCode()));
        m_message->setText(
            QStringLiteral("Server message: %1").arg(QString::fromStdString(sheet->m_flickr.GetErrorMessage())));
    } else {
        m_code->setText(QStringLiteral("Error code: Unknown"));
        m_message->setText(QStringLiteral("Unknown error"));
    }
}

#include "moc_CFlickrExportErrorPage.cpp"
