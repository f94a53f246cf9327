// Dragging folders inside the tree and dropping files from other programs on it.
#include "organizer/CShellTreeCtrl2.h"

#include "organizer/CTrackFolderMgr.h"
#include "organizer/ShellTreeItems.h"

#include "app/shell/StringTable.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString DraggedFolder(const QMimeData* data) {
    return data && data->hasFormat(CShellTreeCtrl2::kFolderMimeType)
               ? platform::PathText(data->data(CShellTreeCtrl2::kFolderMimeType).toStdString())
               : QString();
}

// A mount point lies on another device than its parent folder; it is never dragged away.
bool IsMountPoint(const QString& path) {
    struct stat here {
    }, up{};
    return ::stat(platform::PathBytes(path).c_str(), &here) != 0 ||
           ::stat(platform::PathBytes(QFileInfo(path).path()).c_str(), &up) != 0 ||
           here.st_dev != up.st_dev;
}

} // namespace

bool CShellTreeCtrl2::CanDragItem(const QModelIndex& index) const {
    if (!(index.flags() & Qt::ItemIsDragEnabled) || IsTop(index))
        return false;
    const QString path = PathOf(index);
    return !path.isEmpty() && !IsMountPoint(path);
}

bool CShellTreeCtrl2::IsValidDropTarget(const QString& source, const QModelIndex& target) const {
    const QString folder = PathOf(target);
    if (folder.isEmpty() || !(target.flags() & Qt::ItemIsDropEnabled))
        return false;
    const CShellPidl dragged(source);
    return folder != dragged.GetPath() && folder != dragged.Parent().GetPath() && !dragged.Holds(folder) &&
           ::access(platform::PathBytes(folder).c_str(), W_OK) == 0;
}

bool CShellTreeCtrl2::DropFolder(const QString& source, const QModelIndex& target, bool copy) {
    const CShellPidl dragged(source);
    const QString folder = PathOf(target);
    if (folder.isEmpty() || dragged.IsNull() || folder == dragged.GetPath() ||
        folder == dragged.Parent().GetPath())
        return false;
    m_watcher->Stop();
    const platform::FileOpResult result =
        copy ? platform::CopyItem(platform::PathBytes(dragged.GetPath()), platform::PathBytes(folder))
             : platform::MoveItem(platform::PathBytes(dragged.GetPath()), platform::PathBytes(folder));
    if (!result) {
        m_watcher->Watch(m_currentFolder);
        const unsigned text = copy ? IDS_TREE_COPY_FAILED : IDS_TREE_MOVE_FAILED;
        const QString reason = result.code == platform::FileOpResult::IntoItself
                                   ? LoadString(IDS_TREE_INTO_ITSELF)
                               : result.code == platform::FileOpResult::Exists
                                   ? LoadString(IDS_TREE_NAME_EXISTS)
                                   : QString::fromLocal8Bit(std::strerror(result.error));
        ShowError(LoadString(text).arg(dragged.GetPath(), folder, reason));
        return false;
    }
    const QString moved = platform::PathText(result.target);
    m_populating = true;
    if (!copy) {
        // the index follows the pictures, as after a rename
        RenameInIndex(dragged.GetPath(), moved);
        RemoveItem(dragged.GetPath());
        RequestListing(ExistingItemFor(dragged.Parent().GetPath()));
    }
    RequestListing(ExistingItemFor(folder));
    m_populating = false;
    SelectFolder(moved);
    return true;
}

bool CShellTreeCtrl2::DropFiles(const QStringList& files, const QModelIndex& target, bool copy) {
    const QString folder = PathOf(target);
    if (folder.isEmpty() || files.isEmpty())
        return false;
    return FileOperationList(copy, files, folder);
}

// ---- the drag itself ----

void CShellTreeCtrl2::startDrag(Qt::DropActions) {
    const QModelIndex index = currentIndex();
    if (!CanDragItem(index))
        return;
    m_dragSource = PathOf(index);
    auto* data = new QMimeData;
    data->setData(kFolderMimeType, QByteArray::fromStdString(platform::PathBytes(m_dragSource)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QRect label = LabelRect(index);
    QPixmap image(label.size());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setOpacity(0.7);
        painter.drawPixmap(0, (label.height() - 16) / 2,
                           index.data(Qt::DecorationRole).value<QIcon>().pixmap(16));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(label.translated(-label.topLeft()).adjusted(20, 0, 0, 0), Qt::AlignVCenter,
                         index.data().toString());
    }
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    m_expandCandidate = QPersistentModelIndex();
    m_expandTicks = 0;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    StopDragTimers();
    m_dragSource.clear();
}

void CShellTreeCtrl2::StopDragTimers() {
    m_scrollTimer.stop();
    m_expandTimer.stop();
    m_dropTarget = QPersistentModelIndex();
    m_expandCandidate = QPersistentModelIndex();
    m_expandTicks = 0;
    if (viewport())
        viewport()->update();
}

void CShellTreeCtrl2::dragEnterEvent(QDragEnterEvent* e) {
    const bool ours = !DraggedFolder(e->mimeData()).isEmpty() && e->source() == this;
    if (!ours && AcceptedFiles(e->mimeData()->urls()).isEmpty()) {
        e->ignore();
        return;
    }
    m_dragPos = e->position().toPoint();
    if (!m_scrollTimer.isActive()) {
        m_scrollTimer.start();
        m_expandTimer.start();
    }
    e->accept();
}

void CShellTreeCtrl2::dragMoveEvent(QDragMoveEvent* e) {
    m_dragPos = e->position().toPoint();
    const QModelIndex index = indexAt(m_dragPos);
    const QString dragged = DraggedFolder(e->mimeData());
    const bool valid = e->source() == this && !dragged.isEmpty() ? IsValidDropTarget(dragged, index)
                                                                 : !PathOf(index).isEmpty();
    m_dropTarget = valid ? QPersistentModelIndex(index) : QPersistentModelIndex();
    viewport()->update();
    if (!valid) {
        e->ignore();
        return;
    }
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

void CShellTreeCtrl2::dragLeaveEvent(QDragLeaveEvent* e) {
    StopDragTimers();
    e->accept();
}

void CShellTreeCtrl2::dropEvent(QDropEvent* e) {
    StopDragTimers();
    const QModelIndex index = indexAt(e->position().toPoint());
    const bool copy = (e->modifiers() & Qt::ControlModifier) != 0;
    const QString dragged = DraggedFolder(e->mimeData());
    bool done = false;
    if (e->source() == this && !dragged.isEmpty()) {
        done = IsValidDropTarget(dragged, index) && DropFolder(dragged, index, copy);
    } else {
        done = DropFiles(AcceptedFiles(e->mimeData()->urls()), index, copy);
    }
    e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    if (done)
        e->accept();
    else
        e->ignore();
}

void CShellTreeCtrl2::OnScrollTick() {
    const QModelIndex index = indexAt(m_dragPos);
    if (!index.isValid())
        return;
    const QModelIndex above = indexAbove(index);
    const QModelIndex below = indexBelow(index);
    if (above.isValid())
        scrollTo(above);
    if (below.isValid())
        scrollTo(below);
}

void CShellTreeCtrl2::OnExpandTick() {
    const QModelIndex index = indexAt(m_dragPos);
    if (index != QModelIndex(m_expandCandidate)) {
        m_expandCandidate = index;
        m_expandTicks = 0;
        return;
    }
    if (index.isValid() && ++m_expandTicks >= 2) {
        m_expandTicks = 0;
        expand(index);
    }
}
