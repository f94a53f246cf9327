// Menu 274, the folder verbs and the folder operations of the tree.
#include "organizer/CShellTreeCtrl2.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CFolderPropertiesDlg.h"
#include "organizer/CTrackFolderMgr.h"
#include "organizer/FileOpMessage.h"
#include "organizer/ShellTreeItems.h"

#include "app/document/TrashFile.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "platform/Clipboard.h"
#include "platform/FileIdentity.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The local regular files of a list of URLs, and with folders the folders too, links never; each
// named by its bytes.
QStringList LocalItems(const QList<QUrl>& urls, bool folders) {
    QStringList items;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(platform::PathText(platform::PathOfUrl(url)));
        struct stat st {};
        if (::lstat(platform::PathBytes(path).c_str(), &st) == 0 &&
            (S_ISREG(st.st_mode) || (folders && S_ISDIR(st.st_mode))) && !items.contains(path))
            items.append(path);
    }
    return items;
}

QString ErrorText(const platform::FileOpResult& result) {
    return FileOpReason(result, IDS_TREE_BAD_NAME);
}

} // namespace

void CShellTreeCtrl2::ShowError(const QString& text) {
    platform::ShowPlainMessage(this, QMessageBox::Information, LoadString(IDS_TREE_ERROR), text);
}

// ---- menu 274 ----

void CShellTreeCtrl2::PrepareShellMenu(const QModelIndex& index) {
    m_hiddenMenu.clear();
    const QString path = PathOf(index);
    if (m_shellMenu.Attach(CShellPidl(path)))
        m_shellMenu.QueryMenu(&m_hiddenMenu, 0, kFirstShellId, kLastShellId, CShellContextMenu::kNoDefault);
}

QMenu* CShellTreeCtrl2::BuildContextMenu(const QModelIndex& index) {
    PrepareShellMenu(index);
    const bool folder = !PathOf(index).isEmpty();
    const bool changeable = folder && !IsTop(index);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu274"));
    auto add = [&](int id, unsigned text, bool enabled, const QString& help) {
        QAction* action = menu->addAction(LoadString(text));
        action->setData(id);
        action->setEnabled(enabled);
        action->setStatusTip(help);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    };
    auto verbHelp = [this](unsigned word) {
        QString text;
        const int id = FindShellVerb(LoadString(word));
        if (id >= 0)
            m_shellMenu.GetHelpText(unsigned(id), text);
        return text;
    };
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    const bool canPaste = folder && clipboard && !PastedItems(clipboard->urls()).isEmpty();
    add(ID_TREE_RENAME, IDS_TREE_MENU_RENAME, changeable, LoadString(IDS_TREE_HELP_RENAME));
    add(ID_TREE_DELETE, IDS_TREE_MENU_DELETE, changeable, verbHelp(IDS_TREE_VERB_REMOVES));
    menu->addSeparator();
    add(ID_TREE_COPY, IDS_TREE_MENU_COPY, folder, verbHelp(IDS_TREE_VERB_COPIES));
    add(ID_TREE_PASTE, IDS_TREE_MENU_PASTE, canPaste, verbHelp(IDS_TREE_VERB_INSERTS));
    menu->addSeparator();
    add(ID_TREE_NEW_FOLDER, IDS_TREE_MENU_NEW_FOLDER, changeable, LoadString(IDS_TREE_HELP_NEW_FOLDER));
    // the organizer runs these two on the folder it shows, which the click on the item opened
    m_active = true;
    const bool shown = folder && m_owner && m_owner->ViewMode() == CBrowserView2::kFolder &&
                       QDir::cleanPath(m_owner->CurrentFolder()) == QDir::cleanPath(PathOf(index));
    add(ID_TREE_PRESENTATION, IDS_TREE_MENU_PRESENTATION, shown && !m_owner->Grid()->IsPresenting(),
        LoadString(IDS_TREE_HELP_PRESENTATION));
    menu->addSeparator();
    add(ID_TREE_ADD_TO_INDEX, IDS_TREE_MENU_ADD_TO_INDEX,
        shown && m_owner->IsCommandEnabled(ID_ORGANIZER_ADD_TO_INDEX),
        LoadString(IDS_TREE_HELP_ADD_TO_INDEX));
    menu->addSeparator();
    add(ID_TREE_PROPERTIES, IDS_TREE_MENU_PROPERTIES, folder, verbHelp(IDS_TREE_VERB_PROPERTIES));
    m_shellMenu.ForwardStatusTips(menu);
    return menu;
}

bool CShellTreeCtrl2::RunCommand(int id) {
    const QModelIndex current = currentIndex();
    switch (id) {
    case ID_TREE_RENAME:
        StartRename();
        return true;
    case ID_TREE_DELETE:
        OnDeleteFolder();
        return true;
    case ID_TREE_NEW_FOLDER:
        OnNewFolder();
        return true;
    case ID_TREE_PRESENTATION:
        if (!m_owner)
            return false;
        m_owner->StartPresentation();
        return true;
    case ID_TREE_ADD_TO_INDEX:
        if (!m_owner)
            return false;
        m_active = true;
        return m_owner->OnCommand(ID_ORGANIZER_ADD_TO_INDEX);
    case ID_TREE_COPY:
    case ID_TREE_PASTE:
    case ID_TREE_PROPERTIES: {
        PrepareShellMenu(current);
        const unsigned word = id == ID_TREE_COPY    ? IDS_TREE_VERB_COPIES
                              : id == ID_TREE_PASTE ? IDS_TREE_VERB_INSERTS
                                                    : IDS_TREE_VERB_PROPERTIES;
        const int verb = FindShellVerb(LoadString(word));
        return verb >= 0 && InvokeShellVerb(verb);
    }
    default:
        return false;
    }
}

int CShellTreeCtrl2::FindShellVerb(const QString& word) const {
    for (QAction* action : m_hiddenMenu.actions()) {
        QString help;
        const unsigned id = action->data().toUInt();
        if (m_shellMenu.GetHelpText(id, help) && help.contains(word, Qt::CaseSensitive))
            return int(id);
    }
    return -1;
}

bool CShellTreeCtrl2::InvokeShellVerb(int id) {
    if (!currentIndex().isValid() || id < 0)
        return false;
    QString help;
    if (!m_shellMenu.GetHelpText(unsigned(id), help))
        return false;
    for (unsigned word :
         {IDS_TREE_VERB_REMOVES, IDS_TREE_VERB_COPIES, IDS_TREE_VERB_INSERTS, IDS_TREE_VERB_PROPERTIES}) {
        if (help.contains(LoadString(word))) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool done = m_shellMenu.InvokeCommand(unsigned(id));
            QApplication::restoreOverrideCursor();
            return done;
        }
    }
    return false;
}

bool CShellTreeCtrl2::RunVerb(CShellContextMenu::Verb verb, const CShellPidl& item) {
    const QString path = item.GetPath();
    if (path.isEmpty())
        return false;
    switch (verb) {
    case CShellContextMenu::kCopy:
        platform::SetClipboardFiles({platform::PathBytes(path)}, false);
        return true;
    case CShellContextMenu::kPaste:
        return PasteInto(path);
    case CShellContextMenu::kDelete:
        OnDeleteFolder();
        return true;
    case CShellContextMenu::kProperties:
        ShowProperties(path);
        return true;
    default:
        return false;
    }
}

// ---- clipboard, properties ----

QStringList CShellTreeCtrl2::AcceptedFiles(const QList<QUrl>& urls) {
    return LocalItems(urls, false);
}

QStringList CShellTreeCtrl2::PastedItems(const QList<QUrl>& urls) {
    return LocalItems(urls, true);
}

bool CShellTreeCtrl2::PasteInto(const QString& folder) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QStringList files = PastedItems(data ? data->urls() : QList<QUrl>());
    if (files.isEmpty())
        return false;
    const bool cut = platform::ClipboardFilesAreCut();
    const bool done = FileOperationList(!cut, files, folder);
    // moved files are no longer where the clipboard says
    if (cut && done)
        QApplication::clipboard()->clear();
    return done;
}

void CShellTreeCtrl2::ShowProperties(const QString& folder) {
    if (m_properties)
        m_properties->close();
    m_properties = new CFolderPropertiesDlg(folder, this);
    m_properties->setAttribute(Qt::WA_DeleteOnClose);
    m_properties->show();
}

// ---- new folder, rename, delete ----

void CShellTreeCtrl2::OnNewFolder() {
    const QModelIndex selected = currentIndex();
    const QString path = PathOf(selected);
    if (path.isEmpty() || IsTop(selected))
        return;
    m_watcher->Stop();
    m_populating = true;
    QString made;
    for (int n = 2; n < 10000 && made.isEmpty(); ++n) {
        const QString candidate = path + QStringLiteral(" (%1)").arg(n);
        if (::mkdir(platform::PathBytes(candidate).c_str(), 0777) == 0) {
            made = candidate;
        } else if (errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            m_populating = false;
            m_watcher->Watch(m_currentFolder);
            ShowError(reason);
            return;
        }
    }
    const QModelIndex item = FindPath(made);
    RequestListing(selected.parent());
    if (item.isValid()) {
        setFocus();
        m_active = true;
        setCurrentIndex(item);
        scrollTo(item);
        edit(item);
    }
    m_populating = false;
    m_watcher->Watch(m_currentFolder);
}

void CShellTreeCtrl2::StartRename() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable))
        return;
    setFocus();
    m_active = true;
    edit(current);
}

void CShellTreeCtrl2::OnEndLabelEdit(const QModelIndex& index, const QString& text) {
    const QString oldPath = PathOf(index);
    // an unchanged name, also one shown with replacement characters, is left as it is
    if (oldPath.isEmpty() || IsTop(index) || text == index.data(kTreeNameRole).toString() ||
        text == index.data().toString())
        return;
    if (!platform::IsValidFileName(platform::PathBytes(text))) {
        ShowError(LoadString(IDS_TREE_BAD_NAME));
        return;
    }
    m_watcher->Stop();
    const platform::FileOpResult result =
        platform::RenameItem(platform::PathBytes(oldPath), platform::PathBytes(text));
    if (!result) {
        m_watcher->Watch(m_currentFolder);
        ShowError(LoadString(IDS_TREE_RENAME_FAILED).arg(oldPath, text, ErrorText(result)));
        return;
    }
    const QString newPath = platform::PathText(result.target);
    RenameInIndex(oldPath, newPath);
    // the editor is still closing: the item changes once it has gone
    platform::PostTo(this, [this, oldPath, newPath] { FinishRename(oldPath, newPath); });
}

void CShellTreeCtrl2::RenameInIndex(const QString& oldPath, const QString& newPath) {
    if (m_owner)
        m_owner->RenameFileInIndex(oldPath, newPath);
    else
        GetFilesDB().RenameFolder(platform::PathBytes(oldPath) + "/", platform::PathBytes(newPath) + "/");
}

// Moves the item of oldPath to newPath and, when the current folder was in it, opens it there.
void CShellTreeCtrl2::FinishRename(const QString& oldPath, const QString& newPath) {
    const bool wasCurrent = CShellPidl(oldPath).Holds(m_currentFolder);
    const QString current = wasCurrent ? newPath + m_currentFolder.mid(oldPath.size()) : m_currentFolder;
    if (wasCurrent)
        m_currentFolder = current;
    m_populating = true;
    RemoveItem(oldPath);
    const QModelIndex item = FindPath(newPath);
    RequestListing(item.parent());
    m_populating = false;
    if (wasCurrent)
        SelectFolder(current);
    else if (item.isValid())
        setCurrentIndex(item);
}

void CShellTreeCtrl2::RemoveItem(const QString& path) {
    const QModelIndex index = ExistingItemFor(path);
    if (index.isValid() && !IsTop(index))
        m_model->removeRow(index.row(), index.parent());
}

void CShellTreeCtrl2::OnDeleteFolder() {
    const QModelIndex selected = currentIndex();
    const QString path = PathOf(selected);
    if (path.isEmpty() || IsTop(selected))
        return;
    const auto answer = platform::ShowPlainMessage(
        this, QMessageBox::Question, LoadString(IDS_TREE_DELETE_TITLE),
        LoadString(IDS_TREE_CONFIRM_DELETE).arg(path), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_watcher->Stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString refusal;
    const bool trashed = MoveFileToTrash(path, &refusal);
    QApplication::restoreOverrideCursor();
    if (!trashed) {
        m_watcher->Watch(m_currentFolder);
        ShowError(TrashFailureText(LoadString(IDS_TREE_DELETE_FAILED).arg(path), refusal));
        return;
    }
    // its pictures leave the index, as a deleted picture does
    GetFilesDB().RemoveFolder(platform::PathBytes(path) + "/");
    const QModelIndex parent = selected.parent();
    m_populating = true;
    setCurrentIndex(parent);
    scrollTo(parent);
    m_model->removeRow(selected.row(), parent);
    m_populating = false;
    RequestListing(parent);
    OpenSelectedFolder();
}

// ---- file lists ----

bool CShellTreeCtrl2::FileOperationList(bool copy, const QStringList& files, const QString& folder) {
    if (files.isEmpty() || folder.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList failures;
    QStringList touched{folder};
    bool folders = false;
    for (const QString& file : files) {
        const std::string source = platform::PathBytes(file);
        const bool isFolder = platform::IsFolderAt(file);
        folders = folders || isFolder;
        const platform::FileIdentity before = platform::IdentityOfFile(source);
        const platform::FileOpResult result = copy ? platform::CopyItem(source, platform::PathBytes(folder))
                                                   : platform::MoveItem(source, platform::PathBytes(folder));
        if (!copy)
            touched.append(QFileInfo(file).absolutePath());
        if (!result) {
            failures.append(LoadString(copy ? IDS_TREE_COPY_FAILED : IDS_TREE_MOVE_FAILED)
                                .arg(file, folder, ErrorText(result)));
            continue;
        }
        // moved pictures keep their rows, albums and history, as after a rename
        if (!copy && isFolder)
            GetFilesDB().RenameFolder(source + "/", result.target + "/");
        else if (!copy)
            GetFilesDB().MoveImage(source, result.target, &before);
    }
    QApplication::restoreOverrideCursor();
    if (folders)
        RequestListing(ExistingItemFor(folder));
    RefreshOwnerAfter(touched);
    if (!failures.isEmpty())
        ShowError(failures.join(QLatin1Char('\n')));
    return failures.isEmpty();
}

// The grid lists the current folder again when files came into it or left it.
void CShellTreeCtrl2::RefreshOwnerAfter(const QStringList& touchedFolders) {
    if (!m_owner || m_owner->ViewMode() != CBrowserView2::kFolder)
        return;
    for (const QString& folder : touchedFolders) {
        if (QDir::cleanPath(folder) == m_currentFolder) {
            m_owner->Refresh();
            return;
        }
    }
}
