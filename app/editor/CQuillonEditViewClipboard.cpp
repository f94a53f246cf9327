// Copy Image, Paste Image and Clear Clipboard. With the keyboard focus in a text box (the find
// panel, a tag being typed) Copy and Paste are the text box's own.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "platform/OpaquePixels.h"
#include "platform/SpecialFolders.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>

namespace {

// The focused widget when it is not the view: it gets the command as its own (copy or paste slot).
bool PassToFocusedWidget(const QWidget* view, const QWidget* viewport, const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == view || focus == viewport)
        return false;
    // An editable combo box holds the focus for its line edit.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    QMetaObject::invokeMethod(focus, slot);
    return true;
}

} // namespace

void CQuillonEditView::OnCopyImage() {
    CommandPrologue();
    if (PassToFocusedWidget(this, viewport(), "copy") || !HasPicture())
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
    if (PassToFocusedWidget(this, viewport(), "paste") || !m_pDoc)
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
