#pragma once

#include "organizer/CTreeDropTarget.h"
#include "organizer/TemplatePreviewGeometry.h"

#include "annotation/CQuillNote.h"
#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/CAnnotationEdit.h"
#include "app/boxes/CAutoFont.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

class CBrowserView2;
class QDialog;
class QMenu;
class QPainter;

// The tag-templates tab of the organizer's left pane: the index's tag templates (all but "Default")
// as a tree the user adds to, clones, renames, re-parents (drag and drop), annotates and deletes.
// The selected template is loaded into the tree's own note, which the preview (painted into the
// organizer's grid pane while the view is in template mode) shows and edits with tag and caption
// boxes; the tree is their owner and gives them the template's fonts and colours. A modified
// template is written back to its file on request. Template files are touched only inside the data
// folder's "TagTemplates/". Each item carries its template id. UI thread only.
class CTemplatesControl : public QTreeWidget, public AnnotationOwner {
    Q_OBJECT
public:
    // Commands of the tree's menu.
    enum Command {
        kAddTemplate = 11,
        kDeleteTemplate = 12,
        kPasteImages = 16,
        kTemplateNote = 18,
        kCloneTemplate = 19,
        kSaveTemplate = 21,
        kRenameTemplate = 23,
    };

    explicit CTemplatesControl(QWidget* parent = nullptr);
    ~CTemplatesControl() override;

    // Binds the tree and the organizer view both ways.
    void SetOwner(CBrowserView2* view);
    // Lists the index's templates once.
    void FillFromIndex();
    // A top-level item for a template made elsewhere (the editor); nothing for id 0.
    void InsertTemplateItem(const QString& name, int id);
    // The item carrying the template id takes the name; nothing when none carries it.
    void RenameItemById(const QString& name, int id);
    QTreeWidgetItem* FindItemById(int id) const;
    // Asks "Save changes?" for a modified template and saves on OK.
    void PromptSaveModified();
    // The selected template's file; empty without one.
    QString GetSelectedTemplateFile() const;

    // 1 loaded; -1 id below 1, -2 no record, -3 no file, -4 unreadable or not a template. A failure
    // leaves no template shown (current template 0, empty preview) and names the file.
    int LoadTemplate(int id);
    // Writes a modified template to its file; false (still modified, message shown) on failure.
    bool SaveTemplate();

    // Runs a command on the menu item (or, after SetFromMenu, on the selected item). False for a
    // command the tree does not offer.
    bool OnCommand(int id);
    // The tree's context menu for hit (null: empty space); the caller owns it.
    QMenu* BuildContextMenu(QTreeWidgetItem* hit);
    void SetMenuItem(QTreeWidgetItem* item) { m_menuItem = item; }
    void SetFromMenu(bool fromMenu) { m_bFromMenu = fromMenu; }
    // A drop moved item below newParent: the index follows.
    bool OnTreeDrop(QTreeWidgetItem* newParent, QTreeWidgetItem* item);

    int ItemCount() const { return m_nItemCount; }
    int CurrentTemplate() const { return m_nCurrentTemplate; }
    bool IsModified() const { return m_bModified; }
    bool IsFilled() const { return m_bLoaded; }
    bool IsEditingLabel() const { return state() == QAbstractItemView::EditingState; }
    CTreeDropTarget& DropTarget() { return m_dropTarget; }
    CQuillNote& Note() { return m_note; }

    // ---- the preview, painted into the grid pane ----
    void PaintPreview(QPainter& dc, const QRect& client, const QRect& update);
    void OnPreviewLButtonDown(QPoint point);
    void OnPreviewRButtonDown(QPoint point);
    void OnPreviewLButtonUp();
    void OnPreviewDoubleClick(QPoint point);
    void OnPreviewMouseMove(Qt::MouseButtons buttons, QPoint point);
    void OnPreviewResize() { m_bRebuild = true; }
    // False when a box holds the point; else the point becomes the new-tag position and
    // captionExists says whether a caption box exists.
    bool PreviewHitTestForMenu(QPoint point, bool* captionExists);
    void AddPreviewTag(bool caption, const QString* text);
    void EditPreviewTagText(const QString* text);
    void DeletePreviewTag();
    void EditFontsAndColours();
    void SetBalloons(bool on);
    void InvalidatePreview(const QRegion& region);
    // Whether the shown template can be edited (a template is loaded).
    bool HasTemplateShown() const { return m_nCurrentTemplate > 0; }

    int CaptionBox() const { return m_nCaptionBox; }
    int SelectedBox() const { return m_nSelectedBox; }
    QString SelectedBoxText() const;
    const std::vector<CAnnotationEdit>& Boxes() const { return m_boxes; }
    const TemplatePreviewLayout& Layout() const { return m_layout; }
    RECT Matte() const { return m_rcMatte; }
    bool FitRequested() const { return m_fit.requested; }

    // ---- AnnotationOwner: the template's fonts and colours ----
    QPoint ImageOrigin() const override { return {m_layout.originX, m_layout.originY}; }
    const CAutoFont& TagFont() const override { return m_fontTag; }
    const CAutoFont& CaptionFont() const override { return m_fontCaption; }
    COLORREF TagBackColor() const override { return m_crTagBack; }
    COLORREF TagTextColor() const override { return m_crTagText; }
    COLORREF CaptionBackColor() const override { return m_crCaptionBack; }
    COLORREF CaptionTextColor() const override { return m_crCaptionText; }
    COLORREF CalloutColor() const override { return m_crCallout; }
    bool Balloons() const override { return m_bBalloons; }
    void InvalidateArea(const QRegion& area) override { InvalidatePreview(area); }

    // Every dialog of the tree and the view's template dialogs run through RunDialog; tests answer
    // them.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);
    static int RunDialog(QDialog& dialog);

    COLORREF m_crMatte = 0xFFFFFF;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

private:
    // tree
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    void AddTemplate();
    void CloneTemplate(QTreeWidgetItem* item);
    void DeleteTemplate(QTreeWidgetItem* item);
    void EditTemplateNote(QTreeWidgetItem* item);
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const QString& name, int id);
    bool Contains(const QTreeWidgetItem* item) const;
    void SetCurrentTemplate(int id);
    void ShowNoTemplate();
    void UpdateItemCount();
    std::string DefaultTemplateFile() const;

    // preview (CTemplatesControlPreview.cpp)
    void RebuildBoxes();
    void CommitBox(int index);
    int TagIndexOfBox(int box) const;
    void SelectBox(int index);
    void InvalidateBox(int index);
    void FitMatte();
    CAnnotationEdit NewBox() const;
    void ResetPreviewState();

    QPointer<CBrowserView2> m_pOwner;
    CAutoFont m_fontTag;
    CAutoFont m_fontCaption{true};
    COLORREF m_crTagBack = 0xAAFFFF;
    COLORREF m_crTagText = 0;
    COLORREF m_crCaptionBack = 0xC8FFC8;
    COLORREF m_crCaptionText = 0;
    COLORREF m_crCallout = 0;
    bool m_bLoaded = false;
    bool m_bActive = false;
    bool m_bModified = false;
    bool m_bFromMenu = false;
    bool m_bIgnoreSelChange = false;
    // preview flags
    bool m_bRebuild = false;
    bool m_bPending = false;
    bool m_bHighlight = false;
    bool m_bRegionDragging = false;
    bool m_bBalloons = false;
    int m_nItemCount = 0;
    int m_nCurrentTemplate = 0;
    // preview geometry and state
    TemplatePreviewLayout m_layout;
    QSize m_paneSize;
    int32_t m_nTemplateWidth = 0;
    int32_t m_nTemplateHeight = 0;
    QPoint m_dragOffset;
    int m_nSelectedBox = -1;
    int m_nDraggedBox = -1;
    int m_nCaptionBox = -1;
    MatteFitState m_fit;
    RECT m_rcMatte;
    QPoint m_newTagPos{-1, -1};
    QTreeWidgetItem* m_menuItem = nullptr;
    CQuillNote m_note;
    std::vector<CAnnotationEdit> m_boxes;
    CTreeDropTarget m_dropTarget;
};
