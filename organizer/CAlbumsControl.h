#pragma once

#include "organizer/CTreeDropTarget.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <thread>
#include <string>
#include <vector>

class CBrowserView2;
class QDialog;
class QMenu;

// The albums tab of the organizer's left pane: the albums of the photo index as a tree. The user adds,
// renames, annotates, moves (by drag and drop) and deletes albums here, copies an album's pictures to
// a folder, and the tree chooses the album that receives pictures grabbed in the browser
// ("GrabAlbumId", "GrabAlbumName"). Every change to the albums rewrites the albums file the browser
// component reads. Each item carries its album id. UI thread only.
class CAlbumsControl : public QTreeWidget {
    Q_OBJECT
public:
    // Commands of the tree's menu.
    enum Command {
        kDeleteAlbum = 12,
        kPasteImages = 16,
        kAlbumNote = 18,
        kAddAlbum = 19,
        kSaveMerged = 20,
        kSaveToFolder = 21,
        kExportHtml = 22,
        kRenameAlbum = 23,
        kPresentation = 24,
    };

    explicit CAlbumsControl(QWidget* parent = nullptr);
    ~CAlbumsControl() override;

    // Binds the tree and the organizer view both ways and makes the default album the view's album.
    void SetOwner(CBrowserView2* view);
    // Loads the albums once and settles the grab album.
    void FillFromIndex();
    // Selects the album without listing it; the view's album becomes it. False when not found.
    bool SelectAlbumById(int id);
    void UpdateAlbumName(bool updateTitle);
    QTreeWidgetItem* FindItemById(int id);
    void RenameItemById(const QString& name, int id);
    // A "New Album" item for an album made elsewhere (the album picker).
    void AddAlbumItem(int parentId, int newId);
    // A new album below parentId's item (else below the selection); named "New_Album_<id>" without a
    // name. The new id, 0 on failure.
    int CreateChildAlbum(int parentId, const QString& name);
    // Appends the paths of the selected album's pictures; returns its number of links.
    int GetAlbumFiles(std::vector<std::string>& list);
    void SaveGrabAlbum();
    // Starts importing the browser's grab queue into the albums on a worker, one import at a time (a
    // request while one runs is kept and runs after it). When it has ended, on this thread, the album
    // of the last picture linked is selected and done(linked) runs. 1 when an import started.
    int ImportGrabbedImages(std::function<void(int linked)> done = {});
    bool IsImporting() const { return m_importThread.joinable(); }
    int LastImportAlbum() const { return m_nLastImportAlbum; }
    int ImportRequests() const { return m_nImportRequests; }

    // Runs a command on the menu item (or, after SetFromMenu, on the selected item). False for a
    // command the tree does not offer.
    bool OnCommand(int id);
    // The tree's context menu for hit (null: empty space); the caller owns it.
    QMenu* BuildContextMenu(QTreeWidgetItem* hit);
    void SetMenuItem(QTreeWidgetItem* item) { m_menuItem = item; }
    void SetFromMenu(bool fromMenu) { m_bFromMenu = fromMenu; }
    // A drop moved item below newParent: the index follows.
    bool OnTreeDrop(QTreeWidgetItem* newParent, QTreeWidgetItem* item);

    CTreeDropTarget& DropTarget() { return m_dropTarget; }
    bool HasFocusFlag() const { return m_bHasFocus; }
    bool IsFilled() const { return m_bFilled; }
    int DefaultAlbumId() const { return m_nDefaultAlbumId; }
    QTreeWidgetItem* DefaultItem() const { return m_defaultItem; }
    int GrabAlbumPending() const { return m_nGrabAlbumPending; }
    // Set whenever the tree showed a folder browser; the left pane clears it.
    bool FolderChosen() const { return m_bFolderChosen; }
    void ClearFolderChosen() { m_bFolderChosen = false; }

    // Every dialog and folder browser of the tree runs through these; tests answer them.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);
    using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
    static void SetFolderChooser(FolderChooser chooser);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

private:
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    void ShowAlbum(QTreeWidgetItem* item);
    void AddAlbum(QTreeWidgetItem* parent);
    void DeleteAlbum(QTreeWidgetItem* item);
    void DeleteAlbumRecord(int albumId, int grabAlbumId);
    void SaveAlbumToFolder(int albumId);
    void SaveMergedCopies(int albumId);
    void EditAlbumNote(int albumId);
    void WriteAlbumsFile();
    bool Contains(const QTreeWidgetItem* item);
    static int RunDialog(QDialog& dialog);

    QPointer<CBrowserView2> m_pOwner;
    bool m_bFilled = false;
    bool m_bHasFocus = false;
    bool m_bFromMenu = false;
    bool m_bFolderChosen = false;
    bool m_bWritingAlbumsFile = false;
    bool m_bIgnoreSelChange = false;
    int m_nDefaultAlbumId = 0;
    int m_nLastImportAlbum = 0;
    int m_nLastImportImage = 0;
    int m_nGrabAlbumId = 0;
    int m_nGrabAlbumPending = 0;
    int m_nImportRequests = 0;
    void OnImportFinished(int linked, int lastAlbum, int lastImage, bool lastHadId);
    std::thread m_importThread;
    std::function<void(int)> m_importDone;
    bool m_bImportPending = false;
    QPointer<QDialog> m_pImportProgress;
    QTreeWidgetItem* m_menuItem = nullptr;
    QTreeWidgetItem* m_defaultItem = nullptr;
    CTreeDropTarget m_dropTarget;
};
