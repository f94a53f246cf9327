// Tag templates of the editor view: the annotation saved as a template file registered in the index,
// and a template applied to the picture, replacing its annotation or adding the template's tags.

#include "app/editor/CQuillonEditView.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgAddTemplate.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "index/TemplateFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Template names and notes are stored cut to this many bytes.
constexpr size_t kTemplateTextBytes = 127;
// Numbered file names tried after the plain one.
constexpr int kTemplateFileNumbers = 10000;
// A template's caption that stands for "no caption".
constexpr const char* kNoCaption = "Caption: None";

// The picture's file name without its last extension; "TagTemplate" when nothing is left (a name that
// is only an extension).
QString ProposedTemplateName(const QString& picture) {
    QString name = picture.section(QLatin1Char('/'), -1);
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    return name.isEmpty() ? QStringLiteral("TagTemplate") : name;
}

// folder + name + ".xml", or the first free folder + name + "_<n>.xml"; empty when every number up to
// kTemplateFileNumbers is taken.
QString FreeTemplatePath(const QString& folder, const QString& name) {
    const QString plain = folder + name + QStringLiteral(".xml");
    if (!QFileInfo::exists(plain))
        return plain;
    for (int n = 1; n <= kTemplateFileNumbers; ++n) {
        const QString numbered = folder + name + QStringLiteral("_%1.xml").arg(n);
        if (!QFileInfo::exists(numbered))
            return numbered;
    }
    return {};
}

// Scales v from `from` to `to` pixels, rounding halves up.
int32_t ScaleToPicture(int32_t v, int32_t to, int32_t from) {
    return static_cast<int32_t>((int64_t(v) * to + from / 2) / from);
}

} // namespace

int CQuillonEditView::SaveTemplateFile(const QString& path, const QString& name, const QString& comment) {
    if (!m_pDoc)
        return -1;
    CommitTagsToNote();
    auto fail = [this] {
        ShowPrompt(window(), LoadString(IDS_EXPORT_METADATA_FAILED),
                   LoadString(IDS_EXPORT_METADATA_FAILED_CAPTION), PromptButtons::Ok);
        return -1;
    };
    if (path.isEmpty() ||
        !platform::WritePrivateFile(platform::PathBytes(path), m_pDoc->m_note.GetPacketText()))
        return fail();
    TemplateRecord rec;
    rec.FileName = platform::PathBytes(path);
    rec.Name = CutUtf8(name.toStdString(), kTemplateTextBytes);
    rec.Comment = CutUtf8(comment.toStdString(), kTemplateTextBytes);
    // A template the index does not know would be lost to every list: that is a failure too.
    if (!GetFilesDB().AddTemplate(rec))
        return fail();
    if (CMainFrame* frame = Frame())
        frame->AddTemplateToOrganizer(QString::fromStdString(rec.Name), rec.ROWID);
    return rec.ROWID;
}

void CQuillonEditView::OnSaveTagsAsTemplate() {
    if (!HasPicture())
        return;
    CommandPrologue();
    const QString proposed = ProposedTemplateName(m_pDoc->m_strPath);
    CDlgAddTemplate question(window(), proposed);
    if (RunDialog(question) != QDialog::Accepted)
        return;
    OnAutoResizeMatte();
    std::string data = GetFilesDB().GetDataFolder();
    if (data.empty())
        data = GetAppDataFolder();
    if (data.empty())
        return;
    AddTrailingSlash(data);
    const QString folder = platform::PathText(data) + QStringLiteral("TagTemplates/");
    platform::MakePrivateFolder(platform::PathBytes(folder));
    // The file is named after the picture, whatever name the template gets.
    const QString typed = question.m_strName.trimmed();
    SaveTemplateFile(FreeTemplatePath(folder, proposed), typed.isEmpty() ? proposed : typed,
                     question.m_strNote);
}

void CQuillonEditView::OnApplyTagTemplate() {
    if (!HasPicture())
        return;
    CDlgApplyTemplate choice(window());
    if (RunDialog(choice) != QDialog::Accepted)
        return;
    const QString file = choice.m_strChosenFile;
    if (file.isEmpty())
        return;
    if (choice.m_bCombine) {
        ApplyTemplateFileCombined(file);
        return;
    }
    if (!m_boxes.empty() && ShowPrompt(window(), LoadString(IDS_APPLY_TEMPLATE_REPLACE),
                                       LoadString(IDS_APPLY_TEMPLATE_CAPTION), PromptButtons::YesNo) != IDYES)
        return;
    std::string text;
    if (ReadTemplateFile(platform::PathBytes(file), text, false) != kTemplateFileRead) {
        ShowPrompt(window(), LoadString(IDS_IMPORT_METADATA_FAILED),
                   LoadString(IDS_IMPORT_METADATA_FAILED_CAPTION), PromptButtons::Ok);
        return;
    }
    // At any zoom: the template is fitted to the picture's pixels, whatever the view shows.
    m_pDoc->m_note.Clear();
    m_pDoc->m_note.SetPacketText(text);
    AdoptTemplateNote();
}

void CQuillonEditView::ApplyTemplateFileCombined(const QString& path) {
    std::string text;
    if (ReadTemplateFile(platform::PathBytes(path), text, false) != kTemplateFileRead) {
        ShowPrompt(window(), LoadString(IDS_IMPORT_METADATA_FAILED),
                   LoadString(IDS_IMPORT_METADATA_FAILED_CAPTION), PromptButtons::Ok);
        return;
    }
    CQuillNote templ;
    templ.SetPacketText(text);
    AddTemplateTags(templ);
}

void CQuillonEditView::AddTemplateTags(const CQuillNote& templ) {
    CommandPrologue();
    if (!HasPicture())
        return;
    CQuillNote& note = m_pDoc->m_note;
    if (m_boxes.empty()) {
        note = templ;
        AdoptTemplateNote();
        return;
    }
    CommitTagsToNote();

    // The template's getters give places scaled to the current picture.
    CQuillNote t = templ;
    int32_t w = 0, h = 0, tw = 0, th = 0;
    note.GetImageSize(w, h);
    t.GetStoredImageSize(tw, th);
    if (w == 0 || h == 0 || tw == 0 || th == 0)
        return;
    t.SetImageSize(tw, th);
    t.SetDisplaySize(tw, th);
    const RECT tm = t.GetMatte();
    t.SetDisplaySize(w, h);
    const int32_t n = t.GetTagCount();
    if (n == 0)
        return;

    // The work is done in picture pixels, whatever the zoom; the view's zoom comes back afterwards.
    int32_t dw = 0, dh = 0;
    note.GetDisplaySize(dw, dh);
    note.SetDisplaySize(w, h);

    const int32_t first = note.GetTagCount();
    for (int32_t i = 0; i < n; ++i) {
        TagInfo tag;
        if (t.GetTag(i, tag) && !AddTagToNote(tag))
            break;
    }
    // The picture's own caption stays; a picture without one takes the template's.
    CaptionInfo caption;
    if (!note.HasCaption() && t.GetCaption(caption) && !caption.text.empty())
        note.SetCaption(caption);

    const RECT cur = note.GetStoredMatte();
    const RECT scaled{ScaleToPicture(tm.left, w, tw), ScaleToPicture(tm.top, h, th),
                      ScaleToPicture(tm.right, w, tw), ScaleToPicture(tm.bottom, h, th)};
    const RECT both{std::min(cur.left, scaled.left), std::min(cur.top, scaled.top),
                    std::max(cur.right, scaled.right), std::max(cur.bottom, scaled.bottom)};
    if (both != cur)
        note.SetMatte(both.left, both.top, both.right, both.bottom, true);
    note.SetDisplaySize(dw, dh);
    const RECT m = note.GetMatte();
    m_matte.SetRect(m.left, m.top, m.right, m.bottom);
    RecalcLayout();

    LoadTagsFromNote();
    // The new tags' boxes were measured just now: their sizes go into the note.
    const int32_t added = note.GetTagCount() - first;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        const int tag = BoxToTagIndex(i);
        if (tag >= first && tag < first + added)
            CommitBoxToNote(i);
    }
    viewport()->update();
    // Saved through the document, pending pixel changes included; a failed save keeps it modified.
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->m_bSkipCommit = true;
    m_pDoc->OnSaveDocument(m_pDoc->m_strPath);
    m_pDoc->m_bSkipCommit = false;
}
