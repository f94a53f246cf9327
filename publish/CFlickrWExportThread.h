#pragma once

#include "annotation/STDThread.h"

class CFlickrWizard;

// The photo-sharing wizard's worker that uploads a folder or an organizer selection; the work is the sheet's, the worker selects the
// result page unless it was asked to stop.
class CFlickrWExportThread : public STDThread {
public:
    CFlickrWExportThread() = default;
    ~CFlickrWExportThread() override;

    int Run() override;

    CFlickrWizard* m_pOwner = nullptr;
};
