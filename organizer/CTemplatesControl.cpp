// The templates tree: filling, the menu's commands, label editing, dragging, loading and saving.

#include "organizer/CTemplatesControl.h"

#include "organizer/AlbumTreeItems.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CDlgAlbumNote.h"

#include "annotation/AnnotationPacket.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/TemplateTreeItems.h"
#include "index/CFilesDB.h"
#include "index/TemplateFiles.h"
#include "platform/FileNames.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

CTemplatesControl::DialogRunner& TemplatesDialogRunner() {
    static CTemplatesControl::DialogRunner runner;
    return runner;
}

QString Native(const std::string& path) {
    return platform::PathText(path);
}

bool ClipboardHasFiles() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

} // namespace

void CTemplatesControl::SetDialogRunner(DialogRunner runner) {
    TemplatesDialogRunner() = std::move(runner);
}

int CTemplatesControl::RunDialog(QDialog& dialog) {
    if (const auto& runner = TemplatesDialogRunner())
        return runner(dialog);
    return dialog.exec();
}

CTemplatesControl::CTemplatesControl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("TemplatesTree"));
    SetUpEditableTree(
        this, m_dropTarget, QStringLiteral("templates"), TemplateIcon(),
        [this](QTreeWidgetItem* item, const QString& text) { OnEndLabelEdit(item, text); },
        [this](QTreeWidgetItem* newParent, QTreeWidgetItem* item) { return OnTreeDrop(newParent, item); });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentItemChanged(current); });
    m_fontTag.ResetFont();
    m_fontCaption.ResetFont();
    FillFromIndex();
}

// The base's last notices come while this tree's members are already gone.
CTemplatesControl::~CTemplatesControl() {
    blockSignals(true);
}

void CTemplatesControl::SetOwner(CBrowserView2* view) {
    m_pOwner = view;
    if (view)
        view->SetTemplatesTree(this);
}

// ---- filling and finding ----

void CTemplatesControl::FillFromIndex() {
    if (m_bLoaded)
        return;
    std::vector<TemplateRecord> records;
    if (!GetFilesDB().GetTemplates(records))
        return;
    m_bIgnoreSelChange = true;
    FillTemplateTree(this, records);
    m_bIgnoreSelChange = false;
    UpdateItemCount();
    m_bLoaded = true;
}

QTreeWidgetItem* CTemplatesControl::NewItem(QTreeWidgetItem* parent, const QString& name, int id) {
    return NewTemplateItem(this, parent, name, id);
}

void CTemplatesControl::UpdateItemCount() {
    int count = 0;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        ++count;
    m_nItemCount = count;
}

bool CTemplatesControl::Contains(const QTreeWidgetItem* item) const {
    if (!item)
        return false;
    for (QTreeWidgetItemIterator it(const_cast<CTemplatesControl*>(this)); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

QTreeWidgetItem* CTemplatesControl::FindItemById(int id) const {
    return FindTemplateItem(this, id);
}

void CTemplatesControl::InsertTemplateItem(const QString& name, int id) {
    if (id == 0)
        return;
    NewItem(nullptr, name, id);
    UpdateItemCount();
}

void CTemplatesControl::RenameItemById(const QString& name, int id) {
    if (QTreeWidgetItem* item = FindItemById(id))
        item->setText(0, name);
}

QString CTemplatesControl::GetSelectedTemplateFile() const {
    TemplateRecord rec;
    rec.ROWID = TemplateIdOf(currentItem());
    if (rec.ROWID < 1 || !GetFilesDB().GetTemplate(rec))
        return {};
    return Native(rec.FileName);
}

void CTemplatesControl::SetCurrentTemplate(int id) {
    m_nCurrentTemplate = id;
    if (m_pOwner)
        m_pOwner->m_nCurrentTemplateId = id;
}

// ---- selection, loading and saving ----

void CTemplatesControl::OnCurrentItemChanged(QTreeWidgetItem* current) {
    // the template shown already (its item moved) needs no new load
    if (m_bIgnoreSelChange || (current && m_nCurrentTemplate > 0 && TemplateIdOf(current) == m_nCurrentTemplate))
        return;
    PromptSaveModified();
    if (!current) {
        ShowNoTemplate();
        return;
    }
    LoadTemplate(TemplateIdOf(current));
    if (m_pOwner) {
        m_pOwner->InvalidateThumbPane();
        m_pOwner->RefreshInfoTooltip();
    }
}

void CTemplatesControl::PromptSaveModified() {
    if (!m_bModified)
        return;
    if (ShowPrompt(this, LoadString(IDS_TPL_SAVE_CHANGES), LoadString(IDS_TPL_MODIFIED_CAPTION),
                   PromptButtons::OkCancel) == IDOK)
        SaveTemplate();
}

void CTemplatesControl::ShowNoTemplate() {
    SetCurrentTemplate(0);
    m_note.Clear();
    m_boxes.clear();
    m_bModified = false;
    ResetPreviewState();
    m_rcMatte = RECT{};
    m_nTemplateWidth = m_nTemplateHeight = 0;
    if (m_pOwner) {
        m_pOwner->m_nTemplateTagIndex = -1;
        m_pOwner->InvalidateThumbPane();
        m_pOwner->RefreshInfoTooltip();
    }
}

int CTemplatesControl::LoadTemplate(int id) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto fail = [this](int result, const std::string& file) {
        ShowNoTemplate();
        QApplication::restoreOverrideCursor();
        if (!file.empty())
            ShowPrompt(this, FormatString(IDS_TPL_LOAD_FAILED, Native(file)), LoadString(IDS_ORG_TAG_TEMPLATE),
                       PromptButtons::Ok);
        return result;
    };
    if (id < 1)
        return fail(-1, {});
    TemplateRecord rec;
    rec.ROWID = id;
    if (!GetFilesDB().GetTemplate(rec))
        return fail(-2, {});
    std::string text;
    const int read = ReadTemplateFile(rec.FileName, text, true);
    if (read == kTemplateFileMissing || read == kTemplateFileNoPath)
        return fail(-3, rec.FileName);
    if (read != kTemplateFileRead || !IsNotePacket(text))
        return fail(-4, rec.FileName);

    SetCurrentTemplate(id);
    m_note.Clear();
    m_note.SetPacketText(text);

    int32_t missing = 0;
    COLORREF c = m_note.GetTagColor(&missing);
    m_crTagBack = missing ? COLORREF(ReadSettingDwordDefault(setting::DefaultBkTags,
                                                             int(setting::DefaultBkTagsColor)))
                          : c;
    missing = 0;
    c = m_note.GetTagTextColor(&missing);
    m_crTagText = missing ? 0 : c;
    missing = 0;
    c = m_note.GetCaptionColor(&missing);
    m_crCaptionBack = missing ? COLORREF(ReadSettingDwordDefault(setting::DefaultBkCaption,
                                                                 int(setting::DefaultBkCaptionColor)))
                              : c;
    missing = 0;
    c = m_note.GetCaptionTextColor(&missing);
    m_crCaptionText = missing ? 0 : c;
    missing = 0;
    if (c = m_note.GetCalloutColor(&missing); !missing)
        m_crCallout = c;
    missing = 0;
    m_crMatte = m_note.GetMatteColor(&missing);

    LOGFONT lf{};
    m_fontCaption = CAutoFont(true);
    if (m_note.GetCaptionFont(lf))
        m_fontCaption.SetLogFont(&lf);
    else
        m_fontCaption.ResetFont();
    m_fontCaption.SetColor(m_crCaptionText);
    m_fontTag = CAutoFont();
    if (m_note.GetTagFont(lf))
        m_fontTag.SetLogFont(&lf);
    else
        m_fontTag.ResetFont();
    m_fontTag.SetColor(m_crTagText);

    ResetPreviewState();
    m_bModified = false;
    // the mat and the size in template units: the display size is the template's own for a moment
    m_note.GetStoredImageSize(m_nTemplateWidth, m_nTemplateHeight);
    m_note.SetImageSize(m_nTemplateWidth, m_nTemplateHeight);
    m_note.SetDisplaySize(m_nTemplateWidth, m_nTemplateHeight);
    m_rcMatte = m_note.GetMatte();
    QApplication::restoreOverrideCursor();
    return 1;
}

bool CTemplatesControl::SaveTemplate() {
    if (!m_bModified)
        return true;
    TemplateRecord rec;
    rec.ROWID = m_nCurrentTemplate;
    if (rec.ROWID < 1 || !GetFilesDB().GetTemplate(rec) || !QFile::exists(Native(rec.FileName)))
        return false;
    if (m_bPending && m_nSelectedBox >= 0)
        CommitBox(m_nSelectedBox);
    if (!WriteTemplateFile(rec.FileName, m_note.GetPacketText())) {
        ShowPrompt(this, LoadString(IDS_EXPORT_METADATA_FAILED), LoadString(IDS_EXPORT_METADATA_FAILED_CAPTION),
                   PromptButtons::Ok);
        return false;
    }
    m_bModified = false;
    // the template is saved as the user last saw it: a fitting not painted yet would change it again
    m_fit = MatteFitState{};
    return true;
}

// ---- the menu and the keys ----

void CTemplatesControl::contextMenuEvent(QContextMenuEvent* e) {
    const QPoint at = viewport()->mapFromGlobal(e->globalPos());
    QTreeWidgetItem* hit = itemAt(at);
    // on an item's row but beside its icon and label: no menu
    if (hit && !visualItemRect(hit).contains(at))
        return;
    m_menuItem = hit;
    if (hit)
        setCurrentItem(hit);
    std::unique_ptr<QMenu> menu(BuildContextMenu(hit));
    if (QAction* chosen = menu->exec(e->globalPos()))
        OnCommand(chosen->data().toInt());
}

QMenu* CTemplatesControl::BuildContextMenu(QTreeWidgetItem* hit) {
    auto* menu = new QMenu(this);
    const auto add = [menu](int id, unsigned text) { menu->addAction(LoadString(text))->setData(id); };
    add(kAddTemplate, IDS_TPL_ADD);
    if (!hit)
        return menu;
    add(kCloneTemplate, IDS_TPL_CLONE);
    add(kDeleteTemplate, IDS_TPL_DELETE);
    add(kRenameTemplate, IDS_TPL_RENAME);
    menu->addSeparator();
    if (ClipboardHasFiles()) {
        add(kPasteImages, IDS_TPL_PASTE_IMAGES);
        menu->addSeparator();
    }
    add(kTemplateNote, IDS_TPL_NOTE);
    return menu;
}

bool CTemplatesControl::OnCommand(int id) {
    QTreeWidgetItem* item = m_bFromMenu ? currentItem() : m_menuItem;
    m_bFromMenu = false;
    m_menuItem = nullptr;
    // the item may have gone since the menu opened
    if (!Contains(item))
        item = nullptr;
    switch (id) {
    case kAddTemplate:
        AddTemplate();
        return true;
    case kCloneTemplate:
        if (item)
            CloneTemplate(item);
        return true;
    case kDeleteTemplate:
        if (item)
            DeleteTemplate(item);
        return true;
    case kRenameTemplate:
        if (item)
            editItem(item);
        return true;
    case kTemplateNote:
        if (item)
            EditTemplateNote(item);
        return true;
    case kPasteImages:
        if (m_pOwner && TemplateIdOf(item) >= 1)
            m_pOwner->m_nCurrentTemplateId = TemplateIdOf(item);
        return true;
    case kSaveTemplate:
        SaveTemplate();
        return true;
    default:
        return false;
    }
}

void CTemplatesControl::keyPressEvent(QKeyEvent* e) {
    if (state() != QAbstractItemView::EditingState && currentItem() &&
        (e->key() == Qt::Key_Delete || e->key() == Qt::Key_F2)) {
        m_bFromMenu = true;
        OnCommand(e->key() == Qt::Key_Delete ? kDeleteTemplate : kRenameTemplate);
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void CTemplatesControl::focusInEvent(QFocusEvent* e) {
    m_bActive = true;
    QTreeWidget::focusInEvent(e);
}

void CTemplatesControl::focusOutEvent(QFocusEvent* e) {
    m_bActive = false;
    QTreeWidget::focusOutEvent(e);
}

// ---- commands ----

std::string CTemplatesControl::DefaultTemplateFile() const {
    std::vector<TemplateRecord> records;
    GetFilesDB().GetTemplates(records);
    for (const TemplateRecord& rec : records)
        if ((rec.Flags & 2) && IsInsideTemplateFolder(rec.FileName) && QFile::exists(Native(rec.FileName)))
            return rec.FileName;
    return TemplateFolderPath() + "Default.xml";
}

void CTemplatesControl::AddTemplate() {
    const std::string folder = TemplateFolderPath();
    std::string text;
    if (folder.empty() || ReadTemplateFile(DefaultTemplateFile(), text, false) != kTemplateFileRead)
        return;
    const std::string path = CreateNumberedTemplateFile(folder + "NewTemplate", text);
    if (path.empty())
        return;
    const QString name = LoadString(IDS_TPL_NEW_NAME);
    QTreeWidgetItem* item = NewItem(nullptr, name, 0);
    TemplateRecord rec;
    rec.Name = name.toStdString();
    rec.FileName = path;
    if (GetFilesDB().AddTemplate(rec))
        item->setData(0, Qt::UserRole, rec.ROWID);
    setCurrentItem(item);
    item->setExpanded(true);
    scrollToItem(item);
    editItem(item);
    UpdateItemCount();
}

void CTemplatesControl::CloneTemplate(QTreeWidgetItem* item) {
    // the copy is made of the file: changes of the shown template go there first when the user wants
    if (TemplateIdOf(item) == m_nCurrentTemplate)
        PromptSaveModified();
    TemplateRecord rec;
    rec.ROWID = TemplateIdOf(item);
    if (rec.ROWID < 1 || !GetFilesDB().GetTemplate(rec))
        return;
    const size_t slash = rec.FileName.rfind('/');
    const size_t dot = rec.FileName.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= nameStart)
        return;
    std::string text;
    if (ReadTemplateFile(rec.FileName, text, false) != kTemplateFileRead)
        return;
    const std::string path = CreateNumberedTemplateFile(rec.FileName.substr(0, dot) + "_copy", text);
    if (path.empty())
        return;
    const QString name = CutToChars(item->text(0) + LoadString(IDS_TPL_COPY_SUFFIX), kTemplateNameMaxChars);
    QTreeWidgetItem* clone = NewItem(item, name, 0);
    TemplateRecord copy = rec;
    copy.ROWID = 0;
    copy.Parent = rec.ROWID;
    copy.FileName = path;
    copy.Name = name.toStdString();
    if (GetFilesDB().AddTemplate(copy))
        clone->setData(0, Qt::UserRole, copy.ROWID);
    item->setExpanded(true);
    setCurrentItem(clone);
    scrollToItem(clone);
    editItem(clone);
    UpdateItemCount();
}

void CTemplatesControl::DeleteTemplate(QTreeWidgetItem* item) {
    if (ShowPrompt(this, LoadString(IDS_TPL_DELETE_QUESTION), LoadString(IDS_TPL_DELETE), PromptButtons::YesNo) ==
        IDNO)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // the template goes: its changes are not asked about, and no neighbour is shown in its place
    m_bIgnoreSelChange = true;
    TemplateRecord rec;
    rec.ROWID = TemplateIdOf(item);
    if (rec.ROWID >= 1 && GetFilesDB().GetTemplate(rec)) {
        // a record naming a file elsewhere loses its row; the file stays
        RemoveTemplateFile(rec.FileName);
        GetFilesDB().DeleteTemplate(rec.ROWID);
    }
    // the children move up a level, their new parent stored as a drop stores it
    while (item->childCount() > 0)
        m_dropTarget.MoveItem(item->parent(), item->child(0));
    if (m_dropTarget.DraggedItem() == item)
        m_dropTarget.SetDraggedItem(nullptr);
    delete item;
    setCurrentItem(nullptr);
    clearSelection();
    m_bIgnoreSelChange = false;
    ShowNoTemplate();
    UpdateItemCount();
    QApplication::restoreOverrideCursor();
}

void CTemplatesControl::OnEndLabelEdit(QTreeWidgetItem* item, const QString& typed) {
    const int id = TemplateIdOf(item);
    if (typed.isEmpty() || id < 1)
        return;
    const QString name = CutToChars(typed, kTemplateNameMaxChars);
    TemplateRecord rec;
    rec.ROWID = id;
    rec.Name = name.toStdString();
    if (!GetFilesDB().UpdateTemplate(rec, 1))
        return;
    item->setText(0, name);
    if (m_pOwner)
        m_pOwner->UpdateTitlePane();
}

void CTemplatesControl::EditTemplateNote(QTreeWidgetItem* item) {
    TemplateRecord rec;
    rec.ROWID = TemplateIdOf(item);
    if (rec.ROWID < 1 || !GetFilesDB().GetTemplate(rec))
        return;
    CDlgAlbumNote dialog(this, true);
    dialog.SetText(QString::fromStdString(rec.Comment));
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const std::string note = CutAlbumNote(dialog.Text()).toStdString();
    if (note == rec.Comment)
        return;
    rec.Comment = note;
    if (GetFilesDB().UpdateTemplate(rec, 2) && m_pOwner)
        m_pOwner->RefreshInfoTooltip();
}

// ---- dragging ----

void CTemplatesControl::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    m_dropTarget.SetDraggedItem(item);
    auto* drag = new QDrag(this);
    drag->setMimeData(m_dropTarget.MakeMimeData());
    // the move re-creates items: the template shown stays shown while they come and go
    m_bIgnoreSelChange = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    m_bIgnoreSelChange = false;
    m_dropTarget.DragLeave();
    m_dropTarget.SetDraggedItem(nullptr);
    OnCurrentItemChanged(currentItem());
}

bool CTemplatesControl::OnTreeDrop(QTreeWidgetItem* newParent, QTreeWidgetItem* item) {
    const int id = TemplateIdOf(item);
    if (id == 0)
        return false;
    return GetFilesDB().MoveTemplate(id, std::max(0, TemplateIdOf(newParent)));
}

#include "moc_CTemplatesControl.cpp"
