#pragma once

#include "organizer/ThumbnailModel.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class CPresentationLoader;
class CThumbRefreshThread;
class CValueEditBox;
class QMenu;
class QPainter;

// What the grid asks of the organizer view. Every call comes on the user-interface thread except
// AddToIndexIfAllowed (the thumbnail thread).
class ThumbViewOwner {
public:
    virtual ~ThumbViewOwner() = default;
    virtual void UpdateCountPane(bool recount) {}
    virtual void MarkThumbnailShown(int index) {}
    // WM_THUMB_SELECTED: the picture the information pane should show (repeat: 1 after paint,
    // band end or a presentation step).
    virtual void OnThumbSelected(const QString& path, int repeat) {}
    // The selection or the current picture changed without a picture being selected (a key, a
    // band, a modified click, or items leaving the list).
    virtual void OnGridSelectionChanged() {}
    // WM_THUMB_OPEN.
    virtual void OnThumbOpen(const QString& path) {}
    virtual void OnGridPresentationStopped() {}
    virtual void FocusPane(int pane) {}
    virtual void OnGridFocus() {}
    // Ctrl+key shortcuts; true when handled.
    virtual bool HandleShortcut(int key, Qt::KeyboardModifiers modifiers) { return false; }
    virtual int CurrentAlbumId() const { return 0; }
    virtual int AlbumCount() const { return 0; }
    virtual bool AddToIndexIfAllowed(const std::string& path, int width, int height, int index,
                                     CQuillNote* note, const platform::Image* picture, uint64_t generation) {
        return false;
    }
    // ---- the grid's file commands (CThumbViewBrowseCommands.cpp) ----
    // Runs the album, template and properties entries of the grid's menu; true when it did.
    virtual bool GridViewCommand(int id) { return false; }
    // Removes item index's picture from the photo index; false for an index outside the list.
    virtual bool RemoveItemFromIndex(int index) { return false; }
    // Item index left the list (deleted or taken out of the index).
    virtual void OnGridItemRemoved(int index) {}
    // A pasted picture joins the list (and so the grid).
    virtual void AddPastedItem(const std::string& path) {}
    // Folder changes made by the next command are the grid's own.
    virtual void IgnoreNextFolderChange() {}
    virtual QString CurrentAlbumName() const { return {}; }
    virtual int TemplateCount() const { return 0; }
    // Fills the template preview's menu at point; false for no menu.
    virtual bool BuildTemplateMenu(QMenu& menu, QPoint point) { return false; }
    // Template mode: the grid's area belongs to the template preview.
    virtual void TemplatePaint(QPainter& painter, const QRect& client) {}
    virtual void TemplateEvent(QEvent* event) {}
};

// The thumbnail grid: the organizer view's items as square thumbnails with their names, painted
// from the finished thumbnails its model's thread makes. Selects with mouse, band and keyboard,
// shows each cell's path as a tooltip, and runs the album presentation.
class CThumbViewBrowse : public QAbstractScrollArea, public ThumbnailModelHost {
    Q_OBJECT
public:
    static constexpr int kPresentationMs = 4000;

    explicit CThumbViewBrowse(QWidget* parent = nullptr);
    ~CThumbViewBrowse() override;

    ThumbnailModel& Model() { return m_model; }
    void SetOwner(ThumbViewOwner* owner) { m_owner = owner; }

    // ---- used by the organizer view ----
    // Shows item index; false when it is not in the list or a reset runs.
    bool AddItem(int index) { return AddItems(index, 1); }
    // Shows count items from index on at once (the cells repainted and the scroll range set once);
    // false when one of them is not in the list or a reset runs.
    bool AddItems(int index, int count);
    // Drops every thumbnail, the selection and the scroll position.
    void Clear();
    // 0 ends a search (wakes the thread), other values start one in that mode.
    void SetSearchMode(int mode);
    void SetViewMode(int mode);
    int ViewMode() const { return m_viewMode; }
    // 1 when the geometry changed.
    int SetThumbSize(int size);
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index);
    void EnsureCurrentVisible();
    // Makes the item with that path current and selected; false when it is not shown.
    bool SelectFile(const QString& path);
    QString GetSelectedPath() const;
    int SelectionCount() const { return m_model.selection.Count(); }
    void CancelBand();
    // Makes the thumbnail of the item with that path again (off this thread); false when no item
    // has the path.
    bool RefreshFile(const QString& path);
    // While set, paints only the background (the view discards queued items meanwhile).
    void SetPurging(bool on) { m_purging = on; }

    void StartPresentation();
    void StopPresentation();
    bool IsPresenting() const { return m_presenting; }

    // ---- file commands (CThumbViewBrowseCommands.cpp) ----
    enum GridCommand {
        kCmdOpen = 101,
        kCmdRename = 102,
        kCmdCopy = 103,
        kCmdCut = 104,
        kCmdPaste = 105,
        kCmdDelete = 107,
        kCmdRemoveFromIndex = 110,
        kCmdAddToCurrentAlbum = 112,
        kCmdAddToAlbum = 113,
        kCmdMoveToAlbum = 114,
        kCmdAddToNewAlbum = 115,
        kCmdOpenLocation = 116,
        kCmdProperties = 118,
        kCmdApplyTemplate = 119,
        kCmdAddTag = 120,
        kCmdSaveAsTemplate = 121,
        kCmdAddCaption = 122,
        kCmdEditTag = 123,
        kCmdCopyTag = 124,
        kCmdPasteTag = 125,
        kCmdDeleteTag = 126,
        kCmdBalloons = 127,
        kCmdFontsColors = 128,
    };
    // Runs a command of the grid's menu (101-128); false for an id it does not know.
    bool OnGridCommand(int id);
    // The grid's menu at a viewport point (hit-testing it like a right click); null for no menu.
    // The caller owns it; each entry's data is its command id.
    QMenu* BuildContextMenu(QPoint viewportPoint);
    // Paste is possible: a folder or album is shown, the clipboard holds files, the shown folder is
    // writable, and the files last copied in the grid did not come from the shown folder.
    bool CanPaste();
    // The selection (or the current picture) may go into the current album.
    bool CanAddToAlbum();
    // The rename box while a rename runs.
    CValueEditBox* RenameBox() const { return m_renameBox; }
    // Batch answers of a many-files delete (0x2 delete all read-only, 0x4 skip all, 0x8000 cancelled).
    uint32_t BatchAnswers() const { return m_batchAnswers; }

    // ---- what the thumbnail thread calls ----
    void ThumbReady(int index) override;
    void RunFinished() override;
    bool AddToIndexIfAllowed(const std::string& path, int width, int height, int index, CQuillNote* note,
                             const platform::Image* picture, uint64_t generation) override;

    // ---- pieces tests look at ----
    // The whole client as painted now.
    QImage RenderClient();
    int ItemAt(QPoint viewportPoint);
    QRect ItemRect(int index);
    // The tooltip of a cell: its path, shown as plain text whatever it holds.
    QString TooltipText(int index);
    int ScrollRow() const;
    const QString& EmptyText() const { return m_emptyText; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void customEvent(QEvent* e) override;

private:
    void Paint(QPainter& p, const QRect& update);
    void PaintCells(QPainter& p);
    void PaintCell(QPainter& p, int index, int itemCount);
    void PaintLabel(QPainter& p, const QRect& cell, const std::string& displayName, bool annotated,
                    bool current);
    void PaintEmptyText(QPainter& p);
    void PaintPresentation(QPainter& p);
    void UpdateScrollRange();
    // Tells the model which items the client shows as scrolled now.
    void UpdateVisibleEnd();
    void UpdateCell(int index);
    void UpdateCells(int index, int count);
    void SelectItem(int index, int repeat);
    void SelectionChanged();
    void MoveCurrent(int key, Qt::KeyboardModifiers modifiers);
    void SelectRangeKey(int key);
    void ToggleMove(int key);
    void EndBand(bool apply);
    QRect BandRect() const;
    void PresentationTick();
    void CopyFiles(bool cut);
    void PasteFiles();
    bool DeleteOne(int index, bool batch);
    void DeleteSelection();
    void RemoveSelectionFromIndex();
    void RemoveFromLists(int index, bool updateCount);
    void StartRename();
    void OnRenameDone(int index);
    void DeleteKey();
    void contextMenuEvent(QContextMenuEvent* e) override;
    void LoadPresentationPicture();
    void StopPresentationLoader();

    ThumbnailModel m_model{this};
    ThumbViewOwner* m_owner = nullptr;
    int m_current = -1;
    int m_anchor = -1;
    bool m_ensureVisiblePending = false;
    int m_viewMode = 0;
    bool m_purging = false;
    bool m_clearing = false;
    bool m_notifyOnPaint = false;
    bool m_bandActive = false;
    QPoint m_bandStart;
    QPoint m_bandEnd;
    bool m_emptyShown = false;
    QString m_emptyText;
    // presentation
    bool m_presenting = false;
    int m_timerId = 0;
    int m_presentationIndex = 0;
    uint64_t m_presentationStep = 0;
    QImage m_presentationPicture;
    std::string m_presentationPath;
    std::unique_ptr<CPresentationLoader> m_loader;
    std::unique_ptr<CThumbRefreshThread> m_refresher;
    CValueEditBox* m_renameBox = nullptr;
    uint32_t m_batchAnswers = 0;
};
