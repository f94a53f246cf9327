#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class CQuillonEditDoc;
class QWidget;

// Who asks the inside-mat check: a save keeps the annotation apart from the pixels, an output draws
// the tags into them.
enum class MatteCheck { Save, Output };

// What the document needs of its editor view. The editor view implements it; the document calls
// nothing else of the view, and works without one (every view step is then skipped).
class IDocumentView {
public:
    virtual ~IDocumentView() = default;

    // The widget the main frame shows in edit mode.
    virtual QWidget* Widget() = 0;

    // --- before saving ----------------------------------------------------------------------------
    // Copies the tag and caption boxes into the document's note.
    virtual void CommitTagsToNote() {}
    // The inside-mat check; false cancels the operation that asked.
    virtual bool CheckTagsInsideMatte(MatteCheck caller = MatteCheck::Output) { return true; }

    // --- the document prologue ---------------------------------------------------------------------
    virtual void StopTagPresentation() {}
    // Starts or stops the folder slide show timer (each tick calls CQuillonEditDoc::OnNextImage).
    virtual void SetSlideShowTimer(bool on) {}

    // --- after the document changed ----------------------------------------------------------------
    // The document holds another picture or note: rebuild the boxes and repaint.
    virtual void OnDocumentUpdated() {}
    // A save re-encoded the picture (its size may have changed, the note was rescaled to it): show
    // the new pixels, mat and boxes at the zoom the view had (fitted again when it was fitted).
    virtual void OnPictureReencoded() {}
    // The first decode of the picture being opened: the pixels of `part` of the fullSize picture (the
    // whole of it reduced, or a piece at full size), shown where they will show in the full picture
    // until the document holds it, or is emptied.
    virtual void ShowPreview(const QImage& preview, QSize fullSize, QRect part) {}
    // Pictures are shown fitted to the window rather than at a zoom of their own.
    virtual bool ShowsFitted() const { return false; }
    // The document was emptied (closed or deleted): no scroll area, no presentation steps, repaint now.
    virtual void ShowNoPicture() {}
    // A picture was opened: unless the view refreshes its find results or organize mode shows,
    // reset its find panel; drop the presentation steps; load the picture's script at the next build.
    virtual void OnPictureOpened() {}
    // Drops the tags presentation steps.
    virtual void ClearPresentationSteps() {}
    // Reloads picture and note from the file and rebuilds the boxes (Reload, command 32803). The view
    // calls CQuillonEditDoc::ReloadFromFile for the document's part, which ends in OnDocumentUpdated.
    virtual void OnReload() = 0;
    // A new note (a tag template) replaced the annotation: fit it to the picture, rebuild the boxes and
    // save the picture with the document's m_bSkipCommit set.
    virtual void AdoptTemplateNote() {}
    // The external editor changed the picture's size: the mat becomes the whole new picture
    // (display units, also set into the note) and the zoom 1.0.
    virtual void ResetMatteToPicture(int width, int height) {}
    // Keeps the main window's placement (at application exit).
    virtual void SaveWindowPlacement() {}

    // --- mail --------------------------------------------------------------------------------------
    // True when the view can make merged copies for a mail.
    virtual bool CanMakeMergedMailCopy() const { return false; }
    // A temporary JPEG of the picture with its tags and caption drawn in; empty when none was made
    // (no picture, the mat check cancelled). limitSize: a large picture is made at the display size.
    virtual QString MergedMailCopy(bool limitSize) { return {}; }

    // --- state the main frame's mode switch uses -------------------------------------------------
    virtual void SetOrganizeMode(bool organize) {}
    virtual bool HasFindPanel() const { return false; }
    virtual QString GetFindText() const { return {}; }
    virtual void SetFindText(const QString& text, bool force) {}
    virtual void ShowFindPanel(int mode) {}
    virtual void SetFindPanelMode(int mode) {}
    virtual void SetRefreshFind() {}
    virtual void RefreshFind() {}
    virtual void RestoreCaptionState() {}
};

// Makes the editor view for the document (parent: null; the main frame adopts the widget). Installed
// by the editor view's own set-up; without one the document shows its picture in a plain view.
using EditViewFactory = std::function<IDocumentView*(CQuillonEditDoc* document)>;
void SetEditViewFactory(EditViewFactory factory);
const EditViewFactory& GetEditViewFactory();
