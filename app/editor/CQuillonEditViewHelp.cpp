// Help, the options dialog and the raw annotation display of the editor view, and the dispatch and
// enabled states of the commands that move the annotation in and out (regions, tag XML, templates).

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/COptionsDlg.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"
#include "platform/FileNames.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Looked up by FindShippedFile among the files installed with the program.
constexpr const char* kHelpFile = "plumavista_help.htm";

} // namespace

// Two failures reach the user separately: no shipped page found, and the desktop failing to open
// the page's path.
void CQuillonEditView::OnHelp() {
    CommandPrologue();
    const std::string page = FindShippedFile(kHelpFile);
    if (page.empty()) {
        ShowPrompt(window(), FormatString(IDS_HELP_MISSING, QString::fromLatin1(kHelpFile)),
                   LoadString(IDS_HELP_CAPTION), PromptButtons::Ok);
        return;
    }
    const QString path = platform::PathText(page);
    if (!OpenWithDesktop(QUrl::fromLocalFile(path)))
        ShowPrompt(window(), FormatString(IDS_HELP_NOT_OPENED, path), LoadString(IDS_HELP_CAPTION),
                   PromptButtons::Ok);
}

void CQuillonEditView::OnOptions() {
    CommandPrologue();
    // Read before the dialog and compared after it, because the dialog may change this setting;
    // the view repaints only when it did.
    const bool hideLinks = ReadSettingDword(setting::HideLinks) != 0;
    COptionsDlg dlg(window());
    dlg.m_bShowGrid = m_bShowGrid;
    dlg.m_nGridStep = m_nGridStep;
    // Called by hand, after the grid fields are filled, so the dialog starts from the view's
    // values.
    dlg.OnInitDialog();
    if (RunDialog(dlg) != QDialog::Accepted)
        return;
    if ((ReadSettingDword(setting::HideLinks) != 0) != hideLinks)
        viewport()->update();
    // Runs after every accepted dialog, whatever changed.
    LoadFontsAndColors(true);
    if (dlg.m_bShowGrid != m_bShowGrid || dlg.m_nGridStep != m_nGridStep) {
        m_bShowGrid = dlg.m_bShowGrid;
        m_nGridStep = dlg.m_nGridStep;
        viewport()->update();
    }
}

// Shows the note's packet text read-only in a fixed-width font, inside a resizable scrolling
// dialog.
void CQuillonEditView::OnShowInnerData() {
    CommandPrologue();
    if (!HasPicture())
        return;
    // A packet can be long: plain text that scrolls, where a message box would run off the screen.
    QDialog dlg(window());
    dlg.setObjectName(QStringLiteral("innerData"));
    dlg.setWindowTitle(LoadString(IDS_INNER_DATA_CAPTION));
    auto* text = new QPlainTextEdit(&dlg);
    text->setReadOnly(true);
    // The packet is usually one long line.
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(QString::fromStdString(m_pDoc->m_note.GetPacketText()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dlg.resize(640, 420);
    RunDialog(dlg);
}

// Returns false for ids it does not handle. After any handled command, the enabled states are
// refreshed.
bool CQuillonEditView::OnExchangeCommand(int id) {
    switch (id) {
    case ID_HELP:
        OnHelp();
        break;
    case ID_OPTIONS:
        OnOptions();
        break;
    case ID_INNER_DATA:
        OnShowInnerData();
        break;
    case ID_EXPORT_REGIONS:
        OnExportRegions();
        break;
    case ID_EXPORT_TAGS_XML:
        OnExportTagsXml();
        break;
    case ID_IMPORT_TAGS_XML:
        OnImportTagsXml();
        break;
    case ID_SAVE_TEMPLATE:
        OnSaveTagsAsTemplate();
        break;
    case ID_APPLY_TEMPLATE:
        OnApplyTagTemplate();
        break;
    default:
        return false;
    }
    UpdateCommandStates();
    return true;
}

bool CQuillonEditView::ExchangeCommandEnabled(int id) const {
    const bool picture = HasPicture();
    switch (id) {
    case ID_HELP:
    case ID_OPTIONS:
        return true;
    case ID_INNER_DATA:
    case ID_EXPORT_TAGS_XML:
    case ID_IMPORT_TAGS_XML:
        return picture;
    case ID_EXPORT_REGIONS:
        return picture && m_nBoxes > 0;
    case ID_SAVE_TEMPLATE:
        return picture && HasTags();
    // Asks the files database on every query. The command is enabled only when the call succeeds
    // and returns at least one template.
    case ID_APPLY_TEMPLATE: {
        std::vector<TemplateRecord> templates;
        return picture && GetFilesDB().GetTemplates(templates) && !templates.empty();
    }
    default:
        return false;
    }
}
