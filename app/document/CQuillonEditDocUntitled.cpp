// A picture that comes from no file (pasted from the clipboard) as the document.

#include "app/document/CQuillonEditDoc.h"

bool CQuillonEditDoc::OpenUntitled(const platform::Image& picture, const QString& proposedPath) {
    if (picture.IsNull() || !SaveModified())
        return false;
    CancelOpening(); // a picture still decoding would replace this one
    DocumentPrologue();
    m_image = picture;
    m_nImageQuality = 90;
    m_nOutWidth = m_image.Width();
    m_nOutHeight = m_image.Height();
    m_nJpegQuality = 90;
    m_note.Clear();
    m_note.SetImageSize(m_nOutWidth, m_nOutHeight);
    m_strPath.clear();
    m_openedFile = {};
    m_strProposedPath = proposedPath;
    m_strTitlePath = proposedPath;
    TakeNewPicture(true);
    Changed();
    return true;
}
