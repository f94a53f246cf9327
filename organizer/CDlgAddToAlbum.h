#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class CBrowserView2;
class CScrollEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The album picker: chooses the album that pictures are added to (or moved to, from a source album).
// The user may make a new album here, rename albums and edit their notes; each change is stored in
// the index at once, rewrites the albums file and is told to the owner view's albums tree.
class CDlgAddToAlbum : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAddToAlbum(QWidget* parent = nullptr);
    ~CDlgAddToAlbum() override;

    // Set before the dialog is shown.
    void SetPicturePath(const std::string& path) { m_strPicturePath = path; }
    void SetSelectedAlbum(int id) { m_nSelectedAlbumId = id; }
    void SetSourceAlbum(int id) { m_nSourceAlbumId = id; }
    void SetOwnerView(CBrowserView2* view) { m_pOwner = view; }

    // Fills the tree once (shown dialogs do it themselves).
    void Init();
    void OnAddNewAlbum();

    int SelectedAlbumId() const { return m_nSelectedAlbumId; }
    bool AddToNewChildAlbum() const { return m_bNewChildAlbum; }
    QString NewAlbumName() const { return m_strNewAlbumName; }
    QString LastRenamedName() const { return m_strLastRenamed; }

    QTreeWidget* Tree() const { return m_tree; }
    CScrollEdit* NoteEdit() const { return m_noteEdit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* AddButton() const { return m_add; }
    QCheckBox* NewChildBox() const { return m_newChild; }

    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnSelectionChanged(QTreeWidgetItem* current);
    void StoreEditedNote();
    void UpdateOkButton();
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    void ShowNote(int albumId);

    QTreeWidget* m_tree = nullptr;
    CScrollEdit* m_noteEdit = nullptr;
    QString m_strNote;
    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_nameLabel = nullptr;
    QCheckBox* m_newChild = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_add = nullptr;
    QString m_strNewAlbumName;
    QString m_strLastRenamed;
    std::string m_strPicturePath;
    bool m_bFilled = false;
    bool m_bNewChildAlbum = false;
    int m_nSelectedAlbumId = 0;
    int m_nSourceAlbumId = 0;
    QPointer<CBrowserView2> m_pOwner;
};
