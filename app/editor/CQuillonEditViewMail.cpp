// The editor's part in mailing the picture: the merged copy a mail attaches.

#include "app/editor/CQuillonEditView.h"

std::function<QString()> CQuillonEditView::MergedMailCopyMaker() {
    return [this] { return MakeMergedMailCopy(); };
}

bool CQuillonEditView::CanMakeMergedMailCopy() const {
    return static_cast<bool>(m_mergedMailCopy);
}

QString CQuillonEditView::MergedMailCopy(bool limitSize) {
    if (!m_mergedMailCopy || !HasPicture())
        return {};
    m_bLimitMergedSize = limitSize;
    const QString copy = m_mergedMailCopy();
    // A one-shot request: a copy that was never rendered (the mat check cancelled) must not leave it
    // to the next rendering.
    m_bLimitMergedSize = false;
    return copy;
}
