/*
 * Builds the page shown after a successful export: a headline, two lines of text and a link to the
 * photos' edit page. The public constructor supplies the multi-photo wording, while the protected
 * one takes the resource id and texts so that derived pages reuse the same layout. OnSetActive
 * asks the Flickr session for the edit address each time the page is shown.
 */
#include "publish/CFlickrExportSucceedPage.h"

#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

CFlickrExportSucceedPage::CFlickrExportSucceedPage()
    : CFlickrExportSucceedPage(203, QStringLiteral("Export Photos To Flickr - Finished"),
                               QStringLiteral("Your photos have been exported."),
                               QStringLiteral("Your photos including tags and captions are on your Flickr account."),
                               QStringLiteral("You can view or edit them in your browser now.")) {}

CFlickrExportSucceedPage::CFlickrExportSucceedPage(int resourceId, const QString& caption, const QString& headline,
                                                   const QString& where, const QString& view)
    : FlickrWizardPage(resourceId, caption) {
    m_headline = MakeHeadline(headline, this);
    m_view = MakeLink(QStringLiteral("View exported photos"), QStringLiteral("View and edit exported photos"), this,
                      "1129");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLogo(this));
    layout->addWidget(m_headline);
    layout->addWidget(MakeLabel(where, this));
    layout->addWidget(MakeLabel(view, this));
    layout->addWidget(m_view);
    layout->addStretch();
}

void CFlickrExportSucceedPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    // Only web addresses are handed to the browser.
    const QString url = QString::fromStdString(sheet->m_flickr.GetEditUrl());
    const QString scheme = QUrl(url).scheme();
    // Any address whose scheme is not http or https clears the link; for example, an empty string
    // or a file: URL both give an empty URL. An empty URL then disables the link.
    m_view->SetURL(scheme == QLatin1String("https") || scheme == QLatin1String("http") ? url : QString());
    m_view->setEnabled(!m_view->URL().isEmpty());
}

#include "moc_CFlickrExportSucceedPage.cpp"
