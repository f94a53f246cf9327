/*
 * Builds the finish page of the single-picture export by reusing the succeed page's layout and
 * edit-page link, with resource 219 and singular wording.
 */
#include "publish/CFlickrExportFileFinishPage.h"

CFlickrExportFileFinishPage::CFlickrExportFileFinishPage()
    : CFlickrExportSucceedPage(219, QStringLiteral("Export Photo To Flickr - Finished"),
                               QStringLiteral("Your photo has been exported."),
                               QStringLiteral("Your photo including tags and captions are on your Flickr account."),
                               QStringLiteral("You can view or edit it in your browser now.")) {}

#include "moc_CFlickrExportFileFinishPage.cpp"
