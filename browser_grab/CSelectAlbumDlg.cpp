/*
 * Shows the albums file as a tree and lets the user pick the album a grab goes to. The constructor
 * reads the albums and fills the tree before it connects the selection signal, so the preselected
 * album leaves OK disabled. Only a selection made by the user fills the pending id and name and
 * enables OK. accept copies the pending album into the shared GrabState, which the calling dialog
 * then shows.
 */
#include "browser_grab/CSelectAlbumDlg.h"

#include "annotation/PathsAndFiles.h"
#include "browser_grab/GrabStrings.h"
#include "index/AlbumFile.h"
#include "index/DbDate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Registers the component's compiled resources; Q_INIT_RESOURCE cannot be used inside a namespace,
// so this wrapper sits outside it.
static void InitSnagResources() {
    Q_INIT_RESOURCE(snag);
}

namespace {

// Uses one pixmap for unselected items and another for selected ones; the resources are registered
// first so that the ":/snag/" paths resolve.
QIcon AlbumIcon() {
    InitSnagResources();
    QIcon icon;
    icon.addPixmap(QPixmap(":/snag/211.png"), QIcon::Normal);
    icon.addPixmap(QPixmap(":/snag/210.png"), QIcon::Selected);
    return icon;
}

} // namespace

CSelectAlbumDlg::CSelectAlbumDlg(GrabState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(GrabString(IDS_GRAB_PICKER_TITLE));
    setObjectName("209");
    m_tree = new QTreeWidget;
    m_tree->setObjectName("202");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setDragEnabled(false);
    m_tree->setIconSize(QSize(16, 16));
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    m_tree->setPalette(palette);
    m_note = new QPlainTextEdit;
    m_note->setObjectName("204");
    m_note->setReadOnly(true);
    m_note->setMaximumHeight(90);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("1");
    m_ok->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // Kept for the dialog's layout; albums are made in the organizer.
    auto* add = buttons->addButton(GrabString(IDS_GRAB_PICKER_ADD), QDialogButtonBox::ActionRole);
    add->setObjectName("207");
    add->setEnabled(false);
    add->setVisible(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectAlbumDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectAlbumDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GrabString(IDS_GRAB_PICKER_ALBUMS)));
    layout->addWidget(m_tree, 1);
    layout->addWidget(new QLabel(GrabString(IDS_GRAB_PICKER_NOTE)));
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    resize(405, 390);

    m_pendingName.clear();
    LoadAlbums();
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CSelectAlbumDlg::OnSelectionChanged);
}

void CSelectAlbumDlg::LoadAlbums() {
    // Loads and fills at most once per dialog, so a second call adds no duplicate items.
    if (m_filled)
        return;
    m_albums = ReadAlbumsFile(GetAppDataFolder() + "Albums.dat");
    // Each opening starts from the album stored in the settings.
    if (m_state.savedAlbumId != 0)
        m_state.albumId = m_state.savedAlbumId;
    FillTree();
    m_filled = true;
}

void CSelectAlbumDlg::FillTree() {
    const QIcon icon = AlbumIcon();
    std::vector<QTreeWidgetItem*> items;
    QTreeWidgetItem* selected = nullptr;
    // Entries name their parent by position in this order, so a parent's item is already in items
    // when its child is made; entry.record indexes m_albums.
    for (const AlbumTreeEntry& entry : AlbumTreeOrder(m_albums)) {
        const AlbumFileRecord& rec = m_albums[entry.record];
        auto* item = entry.parentEntry < 0 ? new QTreeWidgetItem(m_tree)
                                           : new QTreeWidgetItem(items[size_t(entry.parentEntry)]);
        item->setText(0, QString::fromUtf8(rec.Name.c_str()));
        item->setIcon(0, icon);
        // Stores the record index rather than the album id, so the selection handler can reach the
        // record directly.
        item->setData(0, Qt::UserRole, qulonglong(entry.record));
        // The first record whose id matches is preselected; id 0 stands for the default album and
        // never preselects anything.
        if (!selected && m_state.albumId != 0 && rec.Id == m_state.albumId)
            selected = item;
        items.push_back(item);
    }
    m_tree->expandAll();
    if (selected) {
        m_tree->setCurrentItem(selected);
        m_tree->scrollToItem(selected);
    }
}

void CSelectAlbumDlg::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> chosen = m_tree->selectedItems();
    // Returns while the tree is being filled, when m_filled is still false, and when the selection
    // was cleared.
    if (!m_filled || chosen.isEmpty())
        return;
    const AlbumFileRecord& rec = m_albums[size_t(chosen.front()->data(0, Qt::UserRole).toULongLong())];
    m_pendingId = rec.Id;
    // Cut to 127 bytes, the album-name limit that the grab dialog also applies.
    m_pendingName = CutUtf8(rec.Name, kGrabAlbumNameMax);
    m_note->setPlainText(QString::fromUtf8(rec.Comment.c_str()));
    m_ok->setEnabled(true);
}

void CSelectAlbumDlg::accept() {
    m_state.albumId = m_pendingId;
    m_state.albumName = m_pendingName;
    QDialog::accept();
}

#include "moc_CSelectAlbumDlg.cpp"
