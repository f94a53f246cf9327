#pragma once

#include "annotation/STDThread.h"

class CFlickrWizard;

// The photo-sharing wizard's worker that uploads the current picture; the work is the sheet's, the worker selects the
// result page unless it was asked to stop.
class CFlickrWExportFileThread : public STDThread {
public:
    CFlickrWExportFileThread() = default;
    ~CFlickrWExportFileThread() override;

    int Run() override;

    CFlickrWizard* m_pOwner = nullptr;
};
