#pragma once

#include "export/CHtmlExportImagePage.h"

// First page of the regions wizard: the image page without resize and quality (region crops are
// not resized), with Next only.
class CRegionsExportImagePage : public CHtmlExportImagePage {
    Q_OBJECT
public:
    CRegionsExportImagePage() : CHtmlExportImagePage(true) {}
};
