/*
 * Runs one query of the wizard on the worker thread, chosen by the owner dialog's m_nQueryKind,
 * and posts the result to the dialog's thread, where OnDone receives it. Without a wizard the
 * result 0 is still posted, so the dialog is always told.
 */
#include "publish/CWaitDlgThread.h"

#include "platform/ThreadHandover.h"
#include "publish/CFlickrWizard.h"
#include "publish/CWaitDlg.h"

#include <QMetaObject>

CWaitDlgThread::~CWaitDlgThread() {
    Kill();
}

int CWaitDlgThread::Run() {
    CWaitDlg* owner = m_pOwner;
    if (!owner)
        return 0;
    int result = 0;
    if (CFlickrWizard* wizard = owner->m_pWizard) {
        switch (owner->m_nQueryKind) {
        case CFlickrWizard::kSignIn:
            result = wizard->SignIn(false);
            break;
        case CFlickrWizard::kChangeUser:
            result = wizard->SignIn(true);
            break;
        case CFlickrWizard::kNotInSet:
            result = wizard->LoadPhotosNotInSet();
            break;
        case CFlickrWizard::kSetPhotos:
            result = wizard->LoadSetPhotos();
            break;
        // Any other kind, kSetList among them, loads the list of sets.
        default:
            result = wizard->LoadSetList();
            break;
        }
    }
    // owner is captured as a pointer, so the dialog must outlive the posted call.
    platform::PostTo(owner, [owner, result] { owner->OnDone(result); });
    return result;
}
