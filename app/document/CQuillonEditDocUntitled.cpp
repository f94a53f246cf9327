// A picture that comes from no file (pasted from the clipboard) as the document.

#include "app/document/CQuillonEditDoc.h"

#include "app/document/DocumentView.h"

bool CQuillonEditDoc::OpenUntitled(const platform::Image& picture, const QString& proposedPath) {
    if (picture.IsNull() || !SaveModified())
        return false;
    DocumentPrologue();
    m_image = picture;
    m_nOutWidth = m_image.Width();
    m_nOutHeight = m_image.Height();
    m_nJpegQuality = 90;
    m_note.Clear();
    m_note.SetImageSize(m_nOutWidth, m_nOutHeight);
    m_strPath.clear();
    m_strProposedPath = proposedPath;
    m_strTitlePath = proposedPath;
    // Nothing on disk holds these pixels yet: the save encodes them.
    m_bPixelsChanged = true;
    m_bModified = true;
    if (m_bSavedCurrent) {
        m_bSavedOther = true;
        m_bSavedCurrent = false;
    }
    if (m_pView) {
        m_pView->OnPictureOpened();
        m_pView->OnDocumentUpdated();
    }
    Changed();
    return true;
}
