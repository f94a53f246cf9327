/*
 * Shows the index's tag templates as a tree, a preview and an editable note for the selected one.
 * Changing the selection first stores the note edited for the previous template, then loads the
 * new record, its note and its preview file, and enables OK only for a preview with tags. Renaming
 * an item writes the name to the index and calls m_onRenamed. accept stores the note once more and
 * takes the combine choice.
 */
#include "app/widgets/CDlgApplyTemplate.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CSampleButton4.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/TemplateTreeItems.h"
#include "index/CFilesDB.h"
#include "index/TemplateFiles.h"
#include "platform/FileNames.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>


CDlgApplyTemplate::CDlgApplyTemplate(QWidget* parent, int preselectedId) : QDialog(parent) {
    setObjectName(QStringLiteral("395"));
    setWindowTitle(LoadString(IDS_APPLY_TEMPLATE_TITLE));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1117"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    // Editing starts by clicking an already selected item or by the edit key, which is how
    // templates get renamed.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    m_tree->setPalette(colours);
    m_editNote = new CScrollEdit(this);
    m_editNote->setObjectName(QStringLiteral("1145"));
    m_preview = new CSampleButton4(this);
    m_preview->setObjectName(QStringLiteral("1114"));
    m_preview->setMinimumSize(160, 120);
    m_chkCombine = new QCheckBox(LoadString(IDS_APPLY_TEMPLATE_COMBINE), this);
    m_chkCombine->setObjectName(QStringLiteral("1115"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btnOk = buttons->button(QDialogButtonBox::Ok);
    m_btnOk->setObjectName(QStringLiteral("1"));
    m_btnOk->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(LoadString(IDS_TPL_APPLY_TREE), this), 0, 0);
    layout->addWidget(m_tree, 1, 0, 3, 1);
    layout->addWidget(m_preview, 1, 1);
    layout->addWidget(new QLabel(LoadString(IDS_TPL_APPLY_NOTE), this), 2, 1);
    layout->addWidget(m_editNote, 3, 1);
    layout->addWidget(m_chkCombine, 4, 0, 1, 2);
    layout->addWidget(buttons, 5, 0, 1, 2);
    resize(480, 360);

    // Connected before Fill, so the preselection made in Fill already runs OnSelect.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnSelect(item); });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemRenamed(item); });
    Fill(preselectedId);
}

void CDlgApplyTemplate::Fill(int preselectedId) {
    std::vector<TemplateRecord> records;
    GetFilesDB().GetTemplates(records);
    FillTemplateTree(m_tree, records);
    // Set only after filling, so itemChanged signals raised while items are added never reach
    // OnItemRenamed's index writes.
    m_bFilled = true;
    // The default id 0 or an unknown id finds no item; then nothing is selected and OK stays
    // disabled.
    if (QTreeWidgetItem* preselected = FindItemById(preselectedId))
        m_tree->setCurrentItem(preselected);
}

QTreeWidgetItem* CDlgApplyTemplate::FindItemById(int id) const {
    return FindTemplateItem(m_tree, id);
}

void CDlgApplyTemplate::StoreEditedNote() {
    if (m_nSelectedTemplate < 1)
        return;
    // The note is cut to the limit before the comparison, so text typed beyond the limit alone
    // causes no write.
    const QString note = CutToChars(m_editNote->toPlainText(), kTemplateNoteMaxChars);
    if (note == m_strNoteText)
        return;
    TemplateRecord rec;
    rec.ROWID = m_nSelectedTemplate;
    rec.Comment = note.toStdString();
    // m_strNoteText changes only when the write succeeds, so a failed write is tried again at the
    // next selection change or OK.
    if (GetFilesDB().UpdateTemplate(rec, 2))
        m_strNoteText = note;
}

void CDlgApplyTemplate::OnSelect(QTreeWidgetItem* item) {
    // This must come first: it uses m_nSelectedTemplate and m_strNoteText of the item being left,
    // which the next lines clear.
    StoreEditedNote();
    m_nSelectedTemplate = 0;
    m_strChosenFile.clear();
    m_strNoteText.clear();
    m_editNote->SetText({});
    m_btnOk->setEnabled(false);
    TemplateRecord rec;
    rec.ROWID = TemplateIdOf(item);
    // Items that are not templates, and templates the index no longer has, give an empty preview
    // and leave OK disabled.
    if (rec.ROWID < 1 || !GetFilesDB().GetTemplate(rec)) {
        m_preview->LoadTemplate({});
        m_preview->update();
        return;
    }
    m_nSelectedTemplate = rec.ROWID;
    m_strNoteText = QString::fromStdString(rec.Comment);
    m_editNote->SetText(m_strNoteText);
    // only files of the templates folder are read
    const bool inside = IsInsideTemplateFolder(rec.FileName);
    // Files outside the templates folder give the preview an empty path, yet m_strChosenFile below
    // still gets the record's file.
    const int loaded = m_preview->LoadTemplate(inside ? platform::PathText(rec.FileName) : QString());
    m_preview->update();
    m_strChosenFile = platform::PathText(rec.FileName);
    // OK requires a load result of 1 and at least one tag in the previewed note.
    m_btnOk->setEnabled(loaded == 1 && m_preview->m_note.GetTagCount() > 0);
}

void CDlgApplyTemplate::OnItemRenamed(QTreeWidgetItem* item) {
    const int id = TemplateIdOf(item);
    // Changes raised during filling and items without a template id are ignored.
    if (!m_bFilled || id < 1)
        return;
    TemplateRecord rec;
    rec.ROWID = id;
    if (!GetFilesDB().GetTemplate(rec))
        return;
    const QString typed = CutToChars(item->text(0), kTemplateNameMaxChars);
    // An empty or unchanged name writes nothing; only a label that differs from the stored name is
    // set back.
    if (typed.isEmpty() || typed.toStdString() == rec.Name) {
        // an emptied label gets the stored name back
        if (item->text(0) != QString::fromStdString(rec.Name)) {
            // Blocking the tree's signals keeps setText from raising itemChanged and re-entering
            // this method.
            const QSignalBlocker quiet(m_tree);
            item->setText(0, QString::fromStdString(rec.Name));
        }
        return;
    }
    rec.Name = typed.toStdString();
    if (!GetFilesDB().UpdateTemplate(rec, 1))
        return;
    // When the label was longer than the limit, it is set to the shortened name that was stored.
    if (item->text(0) != typed) {
        const QSignalBlocker quiet(m_tree);
        item->setText(0, typed);
    }
    m_strRenamedName = typed;
    if (m_onRenamed)
        m_onRenamed(typed, id);
}

void CDlgApplyTemplate::accept() {
    // m_strChosenFile was already set by OnSelect; here only the pending note is stored and the
    // combine box is read.
    StoreEditedNote();
    m_bCombine = m_chkCombine->isChecked();
    QDialog::accept();
}

#include "moc_CDlgApplyTemplate.cpp"
