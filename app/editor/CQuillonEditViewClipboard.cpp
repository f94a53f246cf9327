// Copy Image, Paste Image and Clear Clipboard. They act on the picture wherever the keyboard focus
// is; a text box with the focus (the find panel, a tag being typed) takes Ctrl+C and Ctrl+V as its
// own keys before they reach these commands.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "platform/OpaquePixels.h"
#include "platform/SpecialFolders.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

void CQuillonEditView::OnCopyImage() {
    CommandPrologue();
    if (!HasPicture())
        return;
    const QImage merged = PaintMergedImage(true, true, 1.0f);
    if (merged.isNull()) {
        ShowPrompt(window(), LoadString(IDS_EXPORT_FAILED), LoadString(IDS_EXPORT_FAILED_CAPTION),
                   PromptButtons::Ok);
        return;
    }
    QGuiApplication::clipboard()->setImage(merged);
}

void CQuillonEditView::OnPasteImage() {
    CommandPrologue();
    if (!m_pDoc)
        return;
    const std::vector<std::string> files = platform::ClipboardFilePaths();
    if (!files.empty()) {
        const QString path = platform::PathText(files.front());
        OpenImageOrReload(path);
        if (HasPicture() && GetDocumentPath() == path)
            m_pDoc->SetModifiedFlag(true);
        return;
    }
    const QImage pasted = QGuiApplication::clipboard()->image();
    if (pasted.isNull())
        return;
    // The picture has no file until the user saves it under a name of their choice.
    const QString documents = platform::PathText(platform::DocumentsFolder());
    const QString proposed =
        documents.isEmpty() ? QStringLiteral("Clipboard.jpg") : documents + QStringLiteral("/Clipboard.jpg");
    m_pDoc->OpenUntitled(platform::Image(platform::OpaqueRgb32(pasted)), proposed);
}

void CQuillonEditView::OnClearClipboard() {
    CommandPrologue();
    QGuiApplication::clipboard()->clear();
}
