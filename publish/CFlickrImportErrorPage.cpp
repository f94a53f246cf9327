/*
 * Reuses the export error page's layout, with resource 205 and import wording for the caption and
 * the headline.
 */
#include "publish/CFlickrImportErrorPage.h"

CFlickrImportErrorPage::CFlickrImportErrorPage()
    : CFlickrExportErrorPage(205, QStringLiteral("Import Photos from Flickr - Error"),
                             QStringLiteral("There was an error during import your photos from Flickr")) {}

#include "moc_CFlickrImportErrorPage.cpp"
