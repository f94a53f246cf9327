#pragma once

#include "app/shell/OrganizerHooks.h"
#include "organizer/CThumbViewBrowse.h"
#include "organizer/OrganizerItem.h"
#include "organizer/SearchHitQueue.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBrowseThread;
class CBrowseThreadSearch;
class CMainFrame;
class CTreeShellCustom;
class CSplitHolderFrame;
class OrganizerEvent;
class CExtraViewBrowse;
class COVFindDlg;
class CAlbumsControl;
class CTemplatesControl;
class CDlgProgress;
class QDialog;
class QShortcut;
class QTimer;

// Organize mode: owns what is shown (a folder, a search, an album or a tag template), the item list
// the grid draws, the listing and folder-search workers, the counters and status texts, and the
// state kept in the settings between runs. Lives on the user-interface thread; its workers reach it
// only through the callbacks below, which append under the grid model's lock and post, or (the index
// search) gather hits in a queue the user-interface thread takes a batch at a time.
class CBrowserView2 : public QWidget, public IOrganizerView, public ThumbViewOwner {
    Q_OBJECT
public:
    // View modes.
    enum Mode { kFolder = 0, kIndexSearch = 1, kFolderSearch = 2, kAlbum = 10, kTemplate = 11 };

    explicit CBrowserView2(QWidget* parent = nullptr);
    ~CBrowserView2() override; // stops the workers and saves the state

    // ---- IOrganizerView ----
    QWidget* Widget() override { return this; }
    int ViewMode() const override { return m_nViewMode; }
    QString GetSearchText() const override { return m_strSearchText; }
    void StopBrowsing() override;
    void SetSkipRefreshOnEnter(bool skip) override { m_bSkipRefreshOnEnter = skip; }
    void SetFileToSelect(const QString& path) override { m_strFileToSelect = path; }
    void RefreshOnEnter() override;
    void RestoreStateOrOpenFolder(const QString* folder) override;
    void FocusPane(int pane) override;
    void OnAppActivated() override;
    void UpdateTitle() override { UpdateTitlePane(); }
    void UpdateCount() override { UpdateCountPane(false); }
    bool HandlesCommand(int id) const override;
    bool CommandState(int id, bool& enabled, int& checked) override;
    void AddFileToAlbum(const QString& path) override;
    bool HasFindBar() const override { return m_pFindBar != nullptr; }
    void SetSearchText(const QString& text, bool force) override;
    void ShowFindPanel(int mode) override;
    void PlaceFindPanel() override;
    void ShowImageProperties(const QString& path) override;

    // ---- what the panes call ----
    int ShowFolder(const QString& folder);
    // kind: the search text's place (kept for the search bar); options: the search bar's bits.
    int StartSearch(int kind, const QString& text, int options);
    void FinishSearch();
    int ShowAlbumContent();
    void Refresh();
    // The user's Refresh (F5): in folder mode the folder tree is listed again as well.
    void RefreshCommand();
    void SetAlbumMode(bool on);
    void SetTemplateMode(bool on);
    int ClearForTemplate();
    int SetThumbSize(int size);
    void UpdateTitlePane();
    // The presentation of the shown pictures in the grid (the albums' and the folder tree's). While
    // the pictures are still listed or their thumbnails made it starts once they are; with fewer
    // than two it says so. Esc in any pane of the view stops it, and a pending start.
    void StartPresentation();
    void StopPresentation();
    bool IsPresentationPending() const;
    void UpdateCountPane(bool recount) override;
    bool IsListingRunning() const;
    // Removes item index's picture from the index; false for an index outside the list.
    bool RemoveItemFromIndex(int index) override;
    void InvalidateThumbPane(const QRect& region = {});
    void CancelGridBand() { m_pGrid->CancelBand(); }
    // Opens the picture in edit mode (nothing for a path that is not a file).
    void OpenFileInEditor(const QString& path) { OnThumbOpen(path); }
    // A folder of the tree was renamed: the index follows.
    void RenameFileInIndex(const QString& oldPath, const QString& newPath);

    // ---- organize-mode commands (CBrowserView2Commands.cpp) ----
    // Runs a command of the organize menu or its keys; false for an id it does not know.
    bool OnCommand(int id);
    // The command's rule (whether it may run now); false for an unknown id.
    bool IsCommandEnabled(int id);
    // Ctrl+key pressed in a pane: true when handled or swallowed, false to pass it on.
    bool HandleShortcut(int key, Qt::KeyboardModifiers modifiers) override;
    // Marks the editor as working for the organizer and opens the grid's selected path as the
    // document; true when it opened.
    bool OpenCurrentInEditor();
    bool OpenInEditor(const QString& path);
    void AddSelectionToAlbum(int albumId, bool move);
    void RemoveSelectionFromAlbum(bool keepFiles);
    // The grid's selection, or its current picture, as items of the list now (by path from here on).
    std::vector<OrganizerItem> SelectedPictures();
    // The same on pictures taken earlier: each is found again in the list by its path, and one that
    // left it is skipped.
    void AddPicturesToAlbum(int albumId, const std::vector<OrganizerItem>& pictures, bool move);
    void RemovePicturesFromAlbum(const std::vector<OrganizerItem>& pictures, bool keepFiles);
    void AddToCurrentAlbum();
    void AddSelectionToChosenAlbum();
    void MoveSelectionToAlbum();
    void AddToNewAlbum();
    // Links the clipboard's pictures into the current album; the caller lists the album again.
    void PasteImagesToAlbum();
    void ShowCurrentInFolder();
    void SaveTagsAsTemplateFromGrid();
    void AddFolderToIndex();
    void RotateSelection(bool right);
    // Whether the current album is ready (album mode, an album, pictures in it).
    bool IsAlbumReady() const;
    int AlbumItemCount() const { return m_nAlbumItemCount; }
    bool AlbumHasAnnotatedItems() const { return m_bAlbumHasAnnotatedItems; }
    // The source name the gallery export gets for a list of the current mode.
    QString SelectionSourceName() const;
    // Commands that belong to the templates tab (the grid's 119-128 and Options): the handler runs
    // them and tells whether it did; while none is bound they are disabled.
    using TemplateCommandHandler = std::function<bool(int id)>;
    void SetTemplateCommandHandler(TemplateCommandHandler handler) {
        m_templateCommands = std::move(handler);
    }
    bool HasTemplateCommands() const { return bool(m_templateCommands); }
    bool RunTemplateCommand(int id) { return m_templateCommands && m_templateCommands(id); }
    using TemplateMenuBuilder = std::function<bool(QMenu& menu, QPoint point)>;
    void SetTemplateMenuBuilder(TemplateMenuBuilder builder) { m_templateMenu = std::move(builder); }
    // ---- the grid menu's entries the view runs ----
    bool GridViewCommand(int id) override;
    void OnGridItemRemoved(int index) override;
    void AddPastedItem(const std::string& path) override;
    void IgnoreNextFolderChange() override;
    QString CurrentAlbumName() const override { return m_strCurrentAlbumName; }
    int TemplateCount() const override { return GetTemplateCount(); }
    bool BuildTemplateMenu(QMenu& menu, QPoint point) override {
        return m_templateMenu && m_templateMenu(menu, point);
    }
    // The dialog runner of the album picker (tests answer it); the default runs it modally.
    using PickerRunner = std::function<int(QDialog&)>;
    static void SetPickerRunner(PickerRunner runner);

    // ---- merged copies of an album (CBrowserView2Merge.cpp) ----
    // -1 without an album or annotated items, 0 when busy or nothing to merge, 1 after a run.
    int SaveMergedAlbumCopies();
    void SetMergeDestination(const QString& folder);
    const QString& MergeDestination() const { return m_strMergeDestination; }
    // The progress dialog of a running merge (tests drive it); null otherwise.
    CDlgProgress* MergeProgress() const { return m_pMergeProgress; }

    // ---- the grid's calls ----
    void MarkThumbnailShown(int index) override;
    void OnThumbSelected(const QString& path, int repeat) override;
    void OnGridSelectionChanged() override;
    void OnThumbOpen(const QString& path) override;
    void OnGridPresentationStopped() override;
    int CurrentAlbumId() const override { return m_nCurrentAlbumId; }
    // The albums the albums tree shows at its top (0 without the tree).
    int AlbumCount() const override;
    // Adds a picture the thumbnail thread decoded to the index unless the options forbid it.
    bool AddToIndexIfAllowed(const std::string& path, int width, int height, int index, CQuillNote* note,
                             const platform::Image* picture, uint64_t generation) override;

    // ---- worker callbacks (on the workers' threads) ----
    static int BrowseFileCallback(const std::string& name, void* view, uint64_t run);
    static void BrowseCountCallback(int count, void* view, uint64_t run);
    static int IndexSearchCallback(const char* path, int32_t imageId, int32_t done, void* run);

    CThumbViewBrowse* Grid() const { return m_pGrid; }
    const std::vector<OrganizerItem>& Items() const { return m_items; }
    const QString& TitleText() const { return m_strTitleText; }
    const QString& CountText() const { return m_strCountText; }
    const QString& CurrentFolder() const { return m_strCurrentFolder; }
    int ThumbSize() const { return m_nThumbSize; }
    int JpegPreCount() const { return m_nJpegPreCount; }
    int ItemsShown() const { return m_nItemsShown; }
    int SavedMode() const { return m_nSavedMode; }
    void SetOptionsFlags(int flags) { m_nOptionsFlags = flags; }
    // Writes the settings the view keeps between runs.
    void SaveState();

    // The panes (the albums tree binds itself through SetAlbumsTree).
    CSplitHolderFrame* SplitFrame() const { return m_pSplitFrame; }
    CTreeShellCustom* LeftPane() const { return m_pLeftPane; }
    CAlbumsControl* AlbumsTree() const { return m_pAlbumsTree; }
    CExtraViewBrowse* InfoPane() const { return m_pInfoPane; }
    COVFindDlg* FindBar() const { return m_pFindBar; }
    void SetAlbumsTree(CAlbumsControl* tree) { m_pAlbumsTree = tree; }
    bool IsSearchStarting() const { return m_bSearchStarting; }

    // ---- tag templates (CBrowserView2Templates.cpp) ----
    // Binds the templates tree: the grid's template entries, its preview menu and Options act on it.
    void SetTemplatesTree(CTemplatesControl* tree);
    CTemplatesControl* TemplatesTree() const { return m_pTemplatesTree; }
    void PromptSaveTemplate() override;
    bool AddTemplateItem(const QString& name, int id) override;
    int GetTemplateCount() const override;
    // The apply dialog renamed a template: the templates tree follows.
    void RenameTemplateItem(const QString& name, int id);
    // The information pane drops its tooltip and is repainted.
    void RefreshInfoTooltip();
    // The preview in the grid pane (template mode); each does nothing without the templates tree.
    void TemplatePaint(QPainter& painter, const QRect& client) override;
    void TemplateEvent(QEvent* event) override;
    // The grid menu's template commands: the hit test (false on a tag; captionExists tells whether the
    // template has a caption), Add Tag, Add Caption, Edit Tag, Delete Tag, Set Fonts and Colors, Copy
    // Tag and Paste Tag, and the balloons setting.
    bool TemplateHitTestForMenu(const QPoint& point, bool* captionExists);
    void AddTemplateTag(bool caption);
    void EditTemplateTag();
    void DeleteTemplateTag();
    void EditTemplateFontsAndColours();
    void SetTemplateBalloons(bool on);
    // With no template tag selected, the templates tree's selected text; else the selected tag's text.
    QString GetTemplateTagText() const;
    void CopyPasteTemplateTag(bool paste);
    // The grid's template commands (119-128) and Options; false for any other id.
    bool RunTemplateTreeCommand(int id);
    // The grid's menu over the template preview.
    bool BuildTemplatePreviewMenu(QMenu& menu, QPoint point);
    // "Apply Tag Template": the chosen template on the selected pictures, each saved in a batch.
    void ApplyTemplateToSelection();
    // "Options...": the organizer options dialog; OK sets options flag 1 to the inverse of its box.
    void OnOrganizerOptions();
    int OptionsFlags() const { return m_nOptionsFlags; }

    // Set by the templates tree.
    int m_nCurrentTemplateId = 0;
    // Set by the albums tree.
    int m_nCurrentAlbumId = 0;
    QString m_strCurrentAlbumName;
    int m_nTemplateTagIndex = -1;

protected:
    void customEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void AddFoundFile(const std::string& name, uint64_t run);
    void AddIndexHit(const std::string& path, int32_t imageId, uint64_t run);
    void AppendAndPost(OrganizerItem item, uint64_t run);
    void OnNextItem();
    // Moves the index search's hits of run gathered so far into the list and the grid.
    void TakeIndexHits(uint64_t run);
    // Shows the listed items not yet in the grid at once, and counts them as the item-by-item path
    // would have.
    void ShowPendingItems();
    void OnAlbumChangedElsewhere(const OrganizerEvent& message);
    void OnListingEnded(uint64_t run);
    void OnPresentationWait();
    bool PicturesStillComing();
    // What the view shows (mode, album, folder): a waiting presentation belongs to it.
    QString ShownSource() const;
    // Shows folder with the folder tree's selection on it.
    void OpenFolderInTree(const QString& folder);
    void UpdateStopKey();
    // Stops the listing and search workers; showFoundHits moves the index search's hits found so
    // far into the list first (none is taken after).
    void StopWorkers(bool showFoundHits);
    void ClearItems();
    void DiscardPendingItems();
    void SetStatusPane(const QString& text, int pane);
    CMainFrame* Frame() const;
    // The pictures the list still holds, as it holds them now (found by path), in the given order.
    std::vector<OrganizerItem> StillListed(const std::vector<OrganizerItem>& pictures);
    // The frame's command states follow the focus, the selection, the current picture and the
    // clipboard.
    void UpdateFrameCommandStates();
    void BindFrameCommands();
    bool IsSearchMode() const { return m_nViewMode >= 1 && m_nViewMode <= 9; }
    // Stops a running album presentation before a command (the "P" commands).
    void CommandPrologue();
    bool GridHasFocus() const;
    bool AlbumTreeHasFocus() const;
    void SendMail();
    // kind: 0 HTML gallery, 1 Flickr.
    void ExportList(int kind);
    bool RunAlbumTreeCommand(int command);
    // user data: the number of the run, as AddFolderToIndex counts them
    static int AddFolderProgressCallback(int32_t value, const std::string* text, int32_t done, void* run);
    void OnAddFolderProgress(uint64_t run, int value, const QString& text, bool done);

    // state of the form
    bool m_bBusy = false;
    bool m_bSearchStarting = false;
    bool m_bInNextItemHandler = false;
    bool m_bDestroying = false;
    bool m_bStateRestored = false;
    bool m_bSearchAsYouType = false;
    bool m_bAlbumHasAnnotatedItems = false;
    bool m_bSkipRefreshOnEnter = false;
    bool m_bFrameBound = false;
    bool m_bFollowGridPending = false;
    QString m_strCurrentFolder; // ends with '/'
    QString m_strPendingFolder;
    QString m_strFileToSelect;
    QString m_strSearchText;
    int m_nSearchOptions = 0;
    int m_nNextItem = 0;
    std::atomic<int> m_nJpegPreCount{0};
    int m_nItemsShown = 0;
    int m_nThumbSize = 64;
    int m_nViewMode = kFolder;
    int m_nSavedMode = kFolder;
    std::atomic<int> m_nOptionsFlags{0};
    std::atomic<uint32_t> m_nIndexFilesAdded{0};
    int m_nAlbumItemCount = 0;
    QString m_strTitleText;
    QString m_strCountText;

    // the current list's generation (the grid model's), and the folder its listing reports names of;
    // both written under the model lock
    uint64_t m_generation = 0;
    std::string m_listFolder;
    uint64_t m_addFolderRun = 0; // the last "Add to index" run started; only its reports are shown

    std::unique_ptr<CBrowseThread> m_pBrowseThread;
    std::unique_ptr<CBrowseThreadSearch> m_pSearchThread;
    std::vector<OrganizerItem> m_items;
    // the index search's hits not yet in m_items
    SearchHitQueue m_searchHits;

    CThumbViewBrowse* m_pGrid = nullptr;
    CSplitHolderFrame* m_pSplitFrame = nullptr;
    // Panes that come with their own pieces of work; null until then, and every call to them skipped.
    CTreeShellCustom* m_pLeftPane = nullptr;
    CExtraViewBrowse* m_pInfoPane = nullptr;
    COVFindDlg* m_pFindBar = nullptr;
    CAlbumsControl* m_pAlbumsTree = nullptr;
    CTemplatesControl* m_pTemplatesTree = nullptr;
    TemplateCommandHandler m_templateCommands;
    TemplateMenuBuilder m_templateMenu;

    // a presentation asked for while its pictures were still coming, for what the view showed then
    QTimer* m_pPresentationWait = nullptr;
    QString m_strPresentationSource;
    QShortcut* m_pStopKey = nullptr;

    QString m_strMergeDestination;
    CDlgProgress* m_pMergeProgress = nullptr;
};

// Makes the organizer the program's organizer view (called by main()).
void InstallOrganizerView();
