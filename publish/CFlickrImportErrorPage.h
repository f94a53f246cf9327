#pragma once

#include "publish/CFlickrExportErrorPage.h"

// The error page of a failed import: the client's error code and the server's message.
class CFlickrImportErrorPage : public CFlickrExportErrorPage {
    Q_OBJECT
public:
    CFlickrImportErrorPage();
};
