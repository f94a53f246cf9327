#pragma once

#include "publish/CFlickrExportSucceedPage.h"

// "Export Photo To Flickr - Finished": the finish page of the current-picture export.
class CFlickrExportFileFinishPage : public CFlickrExportSucceedPage {
    Q_OBJECT
public:
    CFlickrExportFileFinishPage();
};
