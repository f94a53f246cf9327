// The organizer view's side of tag templates: the templates tree bound to it, the preview forwarded
// into the grid pane, applying a template to the selected pictures, and the organizer options.

#include "organizer/CBrowserView2.h"

#include "organizer/CDlgOvOptions.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/CTemplatesControl.h"
#include "organizer/CThumbViewBrowse.h"

#include "annotation/CQuillNote.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/DialogResults.h"
#include "index/TemplateFiles.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

// ---- the templates tree ----

void CBrowserView2::SetTemplatesTree(CTemplatesControl* tree) {
    // Keeps the tree pointer. A null tree clears both callbacks, so no command or menu request
    // reaches a tree that is gone. Every forwarding method below also checks m_pTemplatesTree
    // before using it.
    m_pTemplatesTree = tree;
    if (!tree) {
        SetTemplateCommandHandler({});
        SetTemplateMenuBuilder({});
        return;
    }
    // Both callbacks capture this, so they depend on this view outliving them; passing a null tree
    // drops them.
    SetTemplateCommandHandler([this](int id) { return RunTemplateTreeCommand(id); });
    SetTemplateMenuBuilder([this](QMenu& menu, QPoint point) { return BuildTemplatePreviewMenu(menu, point); });
}

// Routes a command id to its action and returns true when it handled the id; false leaves the id
// to the caller. Add tag and add caption share one method, as do copy and paste, with the flag
// taken from comparing the id.
bool CBrowserView2::RunTemplateTreeCommand(int id) {
    switch (id) {
    case CThumbViewBrowse::kCmdApplyTemplate:
        ApplyTemplateToSelection();
        return true;
    case CThumbViewBrowse::kCmdAddTag:
    case CThumbViewBrowse::kCmdAddCaption:
        AddTemplateTag(id == CThumbViewBrowse::kCmdAddCaption);
        return true;
    case CThumbViewBrowse::kCmdEditTag:
        EditTemplateTag();
        return true;
    case CThumbViewBrowse::kCmdCopyTag:
    case CThumbViewBrowse::kCmdPasteTag:
        CopyPasteTemplateTag(id == CThumbViewBrowse::kCmdPasteTag);
        return true;
    case CThumbViewBrowse::kCmdDeleteTag:
        DeleteTemplateTag();
        return true;
    case CThumbViewBrowse::kCmdBalloons:
        // the editor toggles its setting on the same command; read it once that has run
        QTimer::singleShot(0, this, [this] { SetTemplateBalloons(g_pEditView && g_pEditView->Balloons()); });
        return true;
    case CThumbViewBrowse::kCmdFontsColors:
        EditTemplateFontsAndColours();
        return true;
    case ID_OPTIONS:
        OnOrganizerOptions();
        return true;
    default:
        return false;
    }
}

// Fills the preview's context menu, or returns false without adding anything when no templates are
// loaded. Each action carries its command id in data(); that id is what RunTemplateTreeCommand
// receives.
bool CBrowserView2::BuildTemplatePreviewMenu(QMenu& menu, QPoint point) {
    if (GetTemplateCount() == 0)
        return false;
    const auto add = [&menu](int id, unsigned text) {
        QAction* action = menu.addAction(LoadString(text));
        action->setData(id);
        return action;
    };
    bool captionExists = false;
    // When the hit test succeeds, the menu offers Add Tag. It offers Add Caption only if the test
    // reported no caption yet, and Paste only while a copied tag text exists. Otherwise Copy, Edit
    // and Delete appear only while a tag is selected (m_nTemplateTagIndex >= 0).
    if (TemplateHitTestForMenu(point, &captionExists)) {
        add(CThumbViewBrowse::kCmdAddTag, IDS_GRID_ADD_TAG);
        if (!captionExists)
            add(CThumbViewBrowse::kCmdAddCaption, IDS_GRID_ADD_CAPTION);
        if (g_pEditView && !g_pEditView->m_strCopiedTag.isEmpty())
            add(CThumbViewBrowse::kCmdPasteTag, IDS_GRID_PASTE_TAG);
    } else if (m_nTemplateTagIndex >= 0) {
        add(CThumbViewBrowse::kCmdCopyTag, IDS_GRID_COPY_TAG);
        add(CThumbViewBrowse::kCmdEditTag, IDS_GRID_EDIT_TAG);
        add(CThumbViewBrowse::kCmdDeleteTag, IDS_GRID_DELETE_TAG);
    }
    // Fonts and colours and the balloons toggle are added in every case. The check mark mirrors
    // the editor's current balloon setting and is unchecked when there is no editor.
    add(CThumbViewBrowse::kCmdFontsColors, IDS_GRID_FONTS_COLORS);
    QAction* balloons = add(CThumbViewBrowse::kCmdBalloons, IDS_GRID_BALLOONS);
    balloons->setCheckable(true);
    balloons->setChecked(g_pEditView && g_pEditView->Balloons());
    return true;
}

void CBrowserView2::PromptSaveTemplate() {
    if (m_pTemplatesTree)
        m_pTemplatesTree->PromptSaveModified();
}

// Returns false only when no tree is bound; the insert itself reports nothing.
bool CBrowserView2::AddTemplateItem(const QString& name, int id) {
    if (!m_pTemplatesTree)
        return false;
    m_pTemplatesTree->InsertTemplateItem(name, id);
    return true;
}

int CBrowserView2::GetTemplateCount() const {
    return m_pTemplatesTree ? m_pTemplatesTree->ItemCount() : 0;
}

// An id of 0 is never passed on to the tree.
void CBrowserView2::RenameTemplateItem(const QString& name, int id) {
    if (m_pTemplatesTree && id != 0)
        m_pTemplatesTree->RenameItemById(name, id);
}

// Hides the tooltip before refreshing the tag text, then schedules a repaint of the info pane.
void CBrowserView2::RefreshInfoTooltip() {
    if (!m_pInfoPane)
        return;
    m_pInfoPane->HideTooltip();
    m_pInfoPane->RefreshTemplateTag();
    m_pInfoPane->update();
}

// ---- the preview in the grid pane ----

void CBrowserView2::TemplatePaint(QPainter& painter, const QRect& client) {
    // the grid paints its whole pane each time: every paint lays the preview out
    if (m_pTemplatesTree)
        m_pTemplatesTree->PaintPreview(painter, client, client);
}

// Hands the grid pane's events to the tree's preview. A resize relays the preview out. Mouse
// events are sent on by type and button, with the position rounded to a whole point. Any other
// event is ignored.
void CBrowserView2::TemplateEvent(QEvent* event) {
    if (!m_pTemplatesTree)
        return;
    if (event->type() == QEvent::Resize) {
        m_pTemplatesTree->OnPreviewResize();
        return;
    }
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse)
        return;
    const QPoint at = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton)
            m_pTemplatesTree->OnPreviewLButtonDown(at);
        else if (mouse->button() == Qt::RightButton)
            m_pTemplatesTree->OnPreviewRButtonDown(at);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            m_pTemplatesTree->OnPreviewLButtonUp();
        break;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton)
            m_pTemplatesTree->OnPreviewDoubleClick(at);
        break;
    case QEvent::MouseMove:
        // Moves are passed on with the full set of held buttons, whichever they are, so the tree
        // can follow drags.
        m_pTemplatesTree->OnPreviewMouseMove(mouse->buttons(), at);
        break;
    default:
        break;
    }
}

bool CBrowserView2::TemplateHitTestForMenu(const QPoint& point, bool* captionExists) {
    return m_pTemplatesTree && m_pTemplatesTree->PreviewHitTestForMenu(point, captionExists);
}

void CBrowserView2::AddTemplateTag(bool caption) {
    if (m_pTemplatesTree)
        m_pTemplatesTree->AddPreviewTag(caption, nullptr);
}

void CBrowserView2::EditTemplateTag() {
    if (m_pTemplatesTree)
        m_pTemplatesTree->EditPreviewTagText(nullptr);
}

void CBrowserView2::DeleteTemplateTag() {
    if (m_pTemplatesTree)
        m_pTemplatesTree->DeletePreviewTag();
}

void CBrowserView2::EditTemplateFontsAndColours() {
    if (m_pTemplatesTree)
        m_pTemplatesTree->EditFontsAndColours();
}

void CBrowserView2::SetTemplateBalloons(bool on) {
    if (m_pTemplatesTree)
        m_pTemplatesTree->SetBalloons(on);
}

// With no tag selected (index < 0), the text is the first column of the tree's current item, or
// empty when there is none. Otherwise it is the text of the selected box.
QString CBrowserView2::GetTemplateTagText() const {
    if (!m_pTemplatesTree)
        return {};
    if (m_nTemplateTagIndex < 0)
        return m_pTemplatesTree->currentItem() ? m_pTemplatesTree->currentItem()->text(0) : QString();
    return m_pTemplatesTree->SelectedBoxText();
}

// Copy stores the text in the editor's m_strCopiedTag, which the menu builder checks before
// offering Paste. An empty text leaves the earlier copy in place. Paste adds the stored text as a
// plain tag, not a caption.
void CBrowserView2::CopyPasteTemplateTag(bool paste) {
    if (!m_pTemplatesTree || !g_pEditView)
        return;
    if (!paste) {
        const QString text = GetTemplateTagText();
        if (!text.isEmpty())
            g_pEditView->m_strCopiedTag = text;
        return;
    }
    if (!g_pEditView->m_strCopiedTag.isEmpty())
        m_pTemplatesTree->AddPreviewTag(false, &g_pEditView->m_strCopiedTag);
}

// ---- applying a template ----

namespace {

// Opens path as the program's document; false when it did not open.
bool OpenAsDocument(CQuillonEditDoc* doc, const QString& path) {
    // Opens through the application object when one exists, otherwise through the document itself.
    // Either way, success also needs the document's path to equal path afterwards.
    if (CQuillonEditApp* app = AfxGetApp())
        return app->OpenDocumentFile(path) && doc->m_strPath == path;
    return doc->OpenDocumentFile(path) && doc->m_strPath == path;
}

} // namespace

void CBrowserView2::ApplyTemplateToSelection() {
    StopPresentation();
    CQuillonEditDoc* doc = g_pEditView ? g_pEditView->GetDocument() : nullptr;
    if (!doc)
        return;

    // 1. the pictures
    std::vector<std::string> paths;
    bool annotated = false;
    // With fewer than two pictures selected, only the selected path is used, and annotated
    // reflects the current item alone. With more, the model fills paths and reports through
    // annotated whether any of them is annotated.
    if (m_pGrid->SelectionCount() < 2) {
        const QString selected = m_pGrid->GetSelectedPath();
        if (selected.isEmpty())
            return;
        paths.push_back(selected.toStdString());
        annotated = m_pGrid->CurrentIndex() >= 0 && m_pGrid->Model().IsAnnotated(m_pGrid->CurrentIndex());
    } else {
        m_pGrid->Model().GetSelectedFiles(paths, true, &annotated);
    }
    if (paths.empty())
        return;

    // 2. the template
    CDlgApplyTemplate dialog(window(), m_nCurrentTemplateId);
    dialog.m_onRenamed = [this](const QString& name, int id) { RenameTemplateItem(name, id); };
    // A cancelled dialog still refreshes the view, so renames made inside it show, and then
    // nothing is applied.
    if (CTemplatesControl::RunDialog(dialog) != QDialog::Accepted) {
        Refresh();
        return;
    }
    // Replacing the tags (not combining) on annotated pictures needs a Yes. Any other answer stops
    // before the template is read or any picture is opened.
    if (!dialog.m_bCombine && annotated &&
        ShowPrompt(window(), LoadString(IDS_APPLY_TEMPLATE_REPLACE), LoadString(IDS_APPLY_TEMPLATE_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return;
    std::string text;
    // The template file is read once for all pictures; any result other than kTemplateFileRead
    // ends the command with nothing changed.
    if (ReadTemplateFile(QFile::encodeName(dialog.m_strChosenFile).toStdString(), text, false) != kTemplateFileRead)
        return;

    // 3. each picture opened, changed and saved in one batch: the overwrite answers are kept, Cancel
    // ends it
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CQuillNote templ;
    // In combine mode the text is parsed once into a note, whose tags are added to each picture.
    // In replace mode the raw text is applied to each picture instead.
    if (dialog.m_bCombine)
        templ.SetPacketText(text);
    // The batch answers are cleared before and after the loop, so answers given during this batch
    // do not carry into later saves. The loop stops before the next picture once kBatchCancelled
    // is set.
    doc->m_nBatchAnswers = 0;
    doc->m_bBatch = true;
    for (const std::string& path : paths) {
        if (doc->m_nBatchAnswers & kBatchCancelled)
            break;
        // A picture that fails to open is skipped and the rest still run.
        if (!OpenAsDocument(doc, QString::fromStdString(path)))
            continue;
        if (dialog.m_bCombine)
            g_pEditView->AddTemplateTags(templ);
        else
            doc->ApplyTemplateText(text.c_str());
        // a picture the batch skipped or could not save keeps its file; its changes go
        if (doc->HasUnsavedChanges()) {
            doc->ReloadFromFile();
            doc->SetModifiedFlag(false);
        }
    }
    doc->m_bBatch = false;
    doc->m_nBatchAnswers = 0;
    QApplication::restoreOverrideCursor();
    Refresh();
}

// ---- options ----

void CBrowserView2::OnOrganizerOptions() {
    // Only an accepted dialog changes anything. Bit 1 of m_nOptionsFlags is the inverse of
    // AutoAdd: it is cleared when auto-add is on and set when it is off, then stored as
    // "OptionsFlags".
    CDlgOvOptions dialog(this, window());
    if (CTemplatesControl::RunDialog(dialog) != QDialog::Accepted)
        return;
    if (dialog.AutoAdd())
        m_nOptionsFlags &= ~1;
    else
        m_nOptionsFlags |= 1;
    WriteSettingDword("OptionsFlags", DWORD(m_nOptionsFlags.load()));
}
