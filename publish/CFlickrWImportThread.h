#pragma once

#include "annotation/STDThread.h"

class CFlickrWizard;

// The photo-sharing wizard's worker that downloads the chosen photos; the work is the sheet's, the worker selects the
// result page unless it was asked to stop.
class CFlickrWImportThread : public STDThread {
public:
    CFlickrWImportThread() = default;
    ~CFlickrWImportThread() override;

    int Run() override;

    CFlickrWizard* m_pOwner = nullptr;
};
