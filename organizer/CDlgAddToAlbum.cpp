/*
 * An album picker dialog. It shows the albums from the files database as a tree, lets the user
 * choose one and edit its note, and lets them add albums and rename them in place. On OK it
 * records whether a new child album is wanted and what name it should have. The tree is filled
 * once, on first show. Each selection change first saves the note edited for the album selected
 * before, then loads the new album's note and rechecks the OK button. Added and renamed albums go
 * to the database and the albums file at once, and the owner is told by an organizer event.
 */
#include "organizer/CDlgAddToAlbum.h"

#include "organizer/AlbumTreeItems.h"
#include "organizer/CBrowserView2.h"
#include "organizer/OrganizerMessages.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CScrollEdit.h"
#include "index/CFilesDB.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The new-child check box and the name fields start hidden. OK and Add stay disabled until
// OnSelectionChanged sees a selected album.
CDlgAddToAlbum::CDlgAddToAlbum(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("373"));
    setWindowTitle(LoadString(IDS_ALB_PICKER_TITLE));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1117"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    // In-place renaming starts from a click on the selected item or the edit key. The delegate
    // passes the finished text to OnEndLabelEdit.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    m_tree->setPalette(colours);
    m_tree->setItemDelegate(new AlbumNameDelegate(
        m_tree, [this](QTreeWidgetItem* item, const QString& text) { OnEndLabelEdit(item, text); }));
    m_noteEdit = new CScrollEdit(this);
    m_noteEdit->setObjectName(QStringLiteral("1145"));
    m_noteEdit->setMaximumHeight(80);
    m_newChild = new QCheckBox(LoadString(IDS_ALB_PICKER_NEW_CHILD), this);
    m_newChild->setObjectName(QStringLiteral("1115"));
    m_newChild->setVisible(false);
    m_nameLabel = new QLabel(LoadString(IDS_ALB_PICKER_WITH_NAME), this);
    m_nameLabel->setObjectName(QStringLiteral("1120"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("1033"));
    m_nameLabel->setVisible(false);
    m_nameEdit->setVisible(false);
    connect(m_newChild, &QCheckBox::toggled, this, [this](bool on) {
        m_nameLabel->setVisible(on);
        m_nameEdit->setVisible(on);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setEnabled(false);
    m_add = buttons->addButton(LoadString(IDS_ALB_PICKER_ADD), QDialogButtonBox::ActionRole);
    m_add->setObjectName(QStringLiteral("1042"));
    m_add->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, &CDlgAddToAlbum::OnAddNewAlbum);
    // Connected to this class's accept, so the note, the check box and the name are captured
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAddToAlbum::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnSelectionChanged(current); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LoadString(IDS_ALB_PICKER_ALBUMS), this));
    layout->addWidget(m_tree, 1);
    layout->addWidget(new QLabel(LoadString(IDS_ALB_PICKER_NOTE), this));
    layout->addWidget(m_noteEdit);
    layout->addWidget(m_newChild);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_nameEdit);
    layout->addWidget(buttons);
    resize(405, 420);
}

// The tree's last notices come while the dialog's members are already gone.
CDlgAddToAlbum::~CDlgAddToAlbum() {
    m_tree->blockSignals(true);
}

void CDlgAddToAlbum::showEvent(QShowEvent* e) {
    Init();
    QDialog::showEvent(e);
}

// Runs on every show but fills only once (m_bFilled), so m_nSourceAlbumId and m_nSelectedAlbumId
// must be set before the first show. m_bFilled is set after filling, so selection notices raised
// during filling are ignored. The preselection made afterwards goes through OnSelectionChanged.
void CDlgAddToAlbum::Init() {
    if (m_bFilled)
        return;
    if (m_nSourceAlbumId != 0)
        m_newChild->setVisible(false);
    std::vector<AlbumFileRecord> albums;
    GetFilesDB().GetAlbums(albums);
    QTreeWidgetItem* preselected = nullptr;
    FillAlbumTree(m_tree, albums, [&](QTreeWidgetItem* item, const AlbumFileRecord& rec) {
        // Only the first item whose record id matches becomes the preselection.
        if (!preselected && rec.Id == m_nSelectedAlbumId)
            preselected = item;
    });
    m_tree->expandAll();
    m_bFilled = true;
    if (preselected) {
        m_tree->setCurrentItem(preselected);
        m_tree->scrollToItem(preselected);
    }
    m_strNewAlbumName = LoadString(IDS_ALB_NEW_ALBUM);
    m_nameEdit->setText(m_strNewAlbumName);
}

// An id of 0 or less, or a failed lookup, shows an empty note. m_strNote keeps the shown text so
// StoreEditedNote can tell whether it was edited.
void CDlgAddToAlbum::ShowNote(int albumId) {
    AlbumFileRecord rec;
    rec.Id = albumId;
    m_strNote = albumId > 0 && GetFilesDB().GetAlbum(rec) ? QString::fromStdString(rec.Comment) : QString();
    m_noteEdit->SetText(m_strNote);
}

// Writes only when an album is selected and the trimmed text differs from what was shown. The
// stored record is read first and only its Comment is replaced. The albums file is rewritten only
// after a successful update.
void CDlgAddToAlbum::StoreEditedNote() {
    const QString note = CutAlbumNote(m_noteEdit->toPlainText());
    if (m_nSelectedAlbumId <= 0 || note == m_strNote)
        return;
    m_strNote = note;
    AlbumFileRecord rec;
    rec.Id = m_nSelectedAlbumId;
    if (!GetFilesDB().GetAlbum(rec))
        return;
    rec.Comment = note.toStdString();
    if (GetFilesDB().UpdateAlbum(rec, 2))
        GetFilesDB().WriteAlbumsFile(false);
}

void CDlgAddToAlbum::OnSelectionChanged(QTreeWidgetItem* current) {
    if (!m_bFilled || !current)
        return;
    StoreEditedNote();
    m_nSelectedAlbumId = AlbumIdOf(current);
    UpdateOkButton();
    m_add->setEnabled(true);
    ShowNote(m_nSelectedAlbumId);
}

void CDlgAddToAlbum::UpdateOkButton() {
    // OK needs a real album (id > 0) that is not the source album.
    bool ok = m_nSelectedAlbumId > 0 && m_nSelectedAlbumId != m_nSourceAlbumId;
    if (ok && !m_strPicturePath.empty()) {
        // the picture must be indexed and not in the album yet
        int32_t imageId = 0;
        ok = GetFilesDB().GetImageId(m_strPicturePath, imageId) &&
             !GetFilesDB().IsImageInAlbum(m_nSelectedAlbumId, imageId);
    }
    m_ok->setEnabled(ok);
}

// The new album goes under the current item, or at the top level (parent 0) when there is no
// current item or its id is negative. The edited note is saved before the selection moves to the
// new album.
void CDlgAddToAlbum::OnAddNewAlbum() {
    QTreeWidgetItem* parent = m_tree->currentItem();
    AlbumFileRecord rec;
    rec.Parent = std::max(0, AlbumIdOf(parent));
    rec.Name = LoadString(IDS_ALB_NEW_ALBUM).toStdString();
    StoreEditedNote();
    if (!GetFilesDB().AddAlbum(rec))
        return;
    GetFilesDB().WriteAlbumsFile(false);
    QTreeWidgetItem* item = NewAlbumItem(m_tree, parent, QString::fromStdString(rec.Name), rec.Id);
    if (parent)
        parent->setExpanded(true);
    m_tree->setCurrentItem(item);
    if (m_pOwner)
        QCoreApplication::postEvent(m_pOwner,
                                    new OrganizerEvent(WM_ORGANIZER_ALBUM_ADDED, rec.Parent, rec.Id));
    m_strNote.clear();
    m_noteEdit->SetText(QString());
    // Starts renaming the new album at once; the finished name reaches OnEndLabelEdit.
    m_tree->editItem(item);
}

// Empty names and items with no album id (id of 0 or less) are ignored, so the old label stays.
// The label changes only after the database accepts the new name.
void CDlgAddToAlbum::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
    const int id = AlbumIdOf(item);
    if (text.isEmpty() || id <= 0)
        return;
    AlbumFileRecord rec;
    rec.Id = id;
    rec.Name = text.toStdString();
    if (!GetFilesDB().UpdateAlbum(rec, 1))
        return;
    item->setText(0, text);
    // The event carries this member's address, which stays valid through the synchronous send.
    m_strLastRenamed = text;
    GetFilesDB().WriteAlbumsFile(false);
    if (m_pOwner) {
        // sent: the name lives only during the call
        OrganizerEvent renamed(WM_ORGANIZER_ITEM_RENAMED, reinterpret_cast<std::intptr_t>(&m_strLastRenamed),
                               id);
        QCoreApplication::sendEvent(m_pOwner, &renamed);
    }
}

// Saves the note, then copies the check box and name into members that callers read after exec
// returns.
void CDlgAddToAlbum::accept() {
    StoreEditedNote();
    m_bNewChildAlbum = m_newChild->isChecked();
    m_strNewAlbumName = m_nameEdit->text();
    QDialog::accept();
}

#include "moc_CDlgAddToAlbum.cpp"
