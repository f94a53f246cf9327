// Region export of the editor view: every tag region cut out as a JPEG of its own, annotated with the
// tag's text as caption, and the overwrite check run before each file is written.

#include "app/editor/CQuillonEditView.h"

#include "annotation/NoteDisplaySize.h"
#include "annotation/PathsAndFiles.h"
#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/ReadOnlyFile.h"
#include "app/editor/RegionExportLayout.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/OutputFolder.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// Returns 0 when nothing is at the path, 1 to skip the file, 2 to write over it, 3 to stop, and -1
// when a read-only file cannot be made writable. `answer` carries the last prompt answer from call
// to call, so "all" answers hold for every later file.
int CQuillonEditView::PrepareTargetFile(const QString& path, bool overwrite, int& answer) {
    const QFileInfo info(path);
    // A link is checked on its own because exists() follows it, so a link to nothing would
    // otherwise count as free.
    if (!info.exists() && !info.isSymLink())
        return 0;
    // Nothing is deleted: the new file replaces the old one in one step when it is written, so a
    // failed write leaves the old file. A read-only file is made writable first, as deleting it would
    // have required. A link is replaced itself, so what it leads to keeps its mode.
    auto replace = [&path, link = info.isSymLink()] {
        if (!link && IsReadOnlyFile(path) && !SetReadOnlyFile(path, 0))
            return -1;
        return 2;
    };
    if (overwrite || answer == IDC_OVERWRITE_ALL)
        return replace();
    if (answer == IDC_SKIP_ALL)
        return 1;
    PromptRequest request;
    request.owner = window();
    request.text = FormatString(IDS_FILE_EXISTS, path);
    request.caption = LoadString(IDS_OVERWRITE_TITLE);
    request.buttons = PromptButtons::Overwrite;
    // The answer goes back to the caller's variable, so IDC_OVERWRITE_ALL or IDC_SKIP_ALL given
    // here skips the prompt for the next files.
    answer = ShowPrompt(request);
    switch (answer) {
    case IDC_SKIP:
    case IDC_SKIP_ALL:
        return 1;
    case IDC_OVERWRITE_ALL:
        return replace();
    case IDC_OVERWRITE:
        return 2;
    // Any other answer, such as closing the prompt, stops the export.
    default:
        return 3;
    }
}

// Returns how many region files were written. When `written` is given, the picture is also copied
// and every file written is listed. `answer` lets several exports share the overwrite answers.
int CQuillonEditView::ExportRegions(const QString& folder, bool overwrite, QStringList* written,
                                    int* answer) {
    if (m_boxes.empty() || !HasPicture())
        return 0;
    // The prompt answer is kept in `current` and copied back to the caller after each question, so
    // an early return still hands it back.
    int current = answer ? *answer : 0;
    auto prepare = [&](const QString& target) {
        const int result = PrepareTargetFile(target, overwrite, current);
        if (answer)
            *answer = current;
        return result;
    };
    // For example, "/out" becomes "/out/", so names can be appended directly.
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString picture = m_pDoc->m_strPath;

    if (written) {
        const QString copy =
            dir +
            platform::PathText(platform::SafeOutputTitle(GetTitlePart(platform::PathBytes(picture)), 1)) +
            QStringLiteral(".jpg");
        const int result = prepare(copy);
        // Stopping, or a read-only file that stays read-only, ends the whole export with 0, even
        // if some files were already written.
        if (result == 3 || result < 0)
            return 0;
        // Exporting into the picture's own folder must never write over the picture.
        if ((result == 0 || result == 2) && !IsSameFile(copy, picture) &&
            platform::CopyToOutputFile(platform::PathBytes(picture), platform::PathBytes(copy)))
            written->append(copy);
    }

    // The caption's font and colours are read once and shared by every region file.
    const LOGFONT captionFont = m_fontCaption.GetLogFont();
    const COLORREF text = m_crCaptionText;
    const COLORREF back = RegionCaptionBack(m_crCaptionBack, text);
    const platform::Image& source = m_pDoc->m_image;
    // The regions in picture pixels, as the note holds them: a region file is the same piece of the
    // picture at any zoom. Read before any question is asked, while nothing repaints.
    const int boxes = std::min(m_nBoxes, static_cast<int>(m_boxes.size()));
    // The loop below skips any entry whose width or height is not positive.
    std::vector<IntRect> regions(static_cast<size_t>(std::max(boxes, 0)));
    {
        CQuillNote& note = m_pDoc->m_note;
        const NoteDisplaySize inPicturePixels(note, source.Width(), source.Height());
        for (int i = 0; i < boxes; ++i) {
            TagInfo tag;
            // Only a box that is not the caption, has a callout region, and whose tag holds a
            // rectangular region gets a file.
            if (m_boxes[i].GetRegion() && !m_boxes[i].m_bCaption && note.GetTag(BoxToTagIndex(i), tag) &&
                tag.region.type == RegionKindRect)
                regions[i] =
                    IntRect::FromSize(tag.region.left, tag.region.top, tag.region.width, tag.region.height);
        }
    }
    int count = 0;
    for (int i = 0; i < boxes; ++i) {
        const CAnnotationEdit& box = m_boxes[i];
        const IntRect& r = regions[i];
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        const platform::Image crop = source.Cropped(r.ToQRect());
        if (crop.IsNull())
            continue;
        // Files are named by box index, so skipped boxes leave gaps, as in Region_0.jpg followed
        // by Region_2.jpg.
        const QString name = dir + QStringLiteral("Region_%1.jpg").arg(i);
        const int result = prepare(name);
        if (result == 3 || result < 0)
            return 0;
        // A skipped file is not counted and does not stop the others.
        if (result == 1 || IsSameFile(name, picture))
            continue;

        std::string jpeg;
        if (!crop.EncodeJpeg(jpeg, 90))
            continue;
        std::string annotated;
        CQuillNote note;
        // The plain JPEG is loaded into a fresh note, so it carries only this region's caption.
        if (note.LoadFromBytes(jpeg, false)) {
            const int rw = crop.Width(), rh = crop.Height();
            note.SetCaptionFont(captionFont);
            note.SetCaptionColor(back);
            note.SetCaptionTextColor(text);
            // The display size and the image size are both the crop's size, so the matte and the
            // caption are placed in the crop's own pixels.
            note.SetDisplaySize(rw, rh);
            note.SetImageSize(rw, rh);
            const IntRect frame = box.GetFrameRect();
            const RegionFileLayout layout =
                LayoutRegionFile(rw, rh, frame.Width(), frame.Height(), written != nullptr);
            note.SetMatte(layout.matte.left, layout.matte.top, layout.matte.right, layout.matte.bottom,
                          false);
            // The caption's box is measured again when the file is opened.
            note.SetCaption(CaptionInfo{layout.caption.x(), layout.caption.y(), 20, 10, box.m_strText});
            // When annotating fails, the plain JPEG is written instead.
            if (!note.SaveToJpegBytes(jpeg, annotated, false))
                annotated.clear();
        }
        // A failed write is neither counted nor listed.
        if (!platform::WriteOutputFile(platform::PathBytes(name), annotated.empty() ? jpeg : annotated))
            continue;
        ++count;
        if (written)
            written->append(name);
    }
    return count;
}

namespace {

// The destination folder and the overwrite choice of a region export. The fields are found by their
// object names ("folder", "overwrite").
struct RegionFolderQuestion {
    QDialog dialog;
    QLineEdit* folder = nullptr;
    QCheckBox* overwrite = nullptr;

    // Every widget is created with the dialog as its parent and dies with it. The browse handler
    // captures `this`, so the object must stay in place while the dialog runs.
    RegionFolderQuestion(QWidget* parent, const QString& proposed) : dialog(parent) {
        dialog.setWindowTitle(LoadString(IDS_CMD_EXPORT_REGIONS));
        folder = new QLineEdit(proposed, &dialog);
        folder->setObjectName(QStringLiteral("folder"));
        folder->setMinimumWidth(360);
        auto* browse = new QPushButton(QStringLiteral("..."), &dialog);
        overwrite = new QCheckBox(LoadString(IDS_EXPORT_REGIONS_OVERWRITE), &dialog);
        overwrite->setObjectName(QStringLiteral("overwrite"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(browse, &QPushButton::clicked, &dialog, [this] {
            const QString chosen = QFileDialog::getExistingDirectory(
                &dialog, LoadString(IDS_EXPORT_REGIONS_BROWSE), folder->text());
            if (!chosen.isEmpty())
                folder->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
        });
        auto* row = new QHBoxLayout;
        row->addWidget(folder, 1);
        row->addWidget(browse);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(LoadString(IDS_EXPORT_REGIONS_FOLDER), &dialog));
        layout->addLayout(row);
        layout->addWidget(overwrite);
        layout->addWidget(buttons);
    }
};

} // namespace

// The steps run in this order: check that tags and regions exist, confirm saving, propose a folder
// under the documents folder, then either hand over to the share wizard or ask for a folder and
// export.
void CQuillonEditView::OnExportRegions() {
    CommandPrologue();
    if (m_nBoxes == 0)
        return;
    // With no valid region, the user is told, and no folder is created or asked for.
    if (!HasRegions(true)) {
        ShowPrompt(window(), LoadString(IDS_NO_VALID_REGIONS), LoadString(IDS_EXPORT_REGIONS_CAPTION),
                   PromptButtons::Ok);
        return;
    }
    if (!HasPicture() || !m_pDoc->ConfirmSaveBeforeShare(false))
        return;
    const std::string documents = GetDocumentsFolder();
    if (documents.empty())
        return;
    const QString base = platform::PathText(documents) + QStringLiteral("Plumavista Pictures/");
    CreateFolderTree(platform::PathBytes(base));
    const QString proposed = ProposeRegionFolder(base, RegionExportStem(m_pDoc->m_strPath));
    if (HasShareRunner(ShareWizard::Regions)) {
        // The gallery's export dialog takes over: region files, or their HTML gallery.
        ShareRequest request;
        request.wizard = ShareWizard::Regions;
        request.parent = window();
        request.title = LoadString(IDS_EXPORT_REGIONS_CAPTION);
        request.picturePath = m_pDoc->m_strPath;
        request.folder = proposed;
        RunShareWizard(request);
        return;
    }
    RegionFolderQuestion question(window(), proposed);
    if (RunDialog(question.dialog) != QDialog::Accepted)
        return;
    QString folder = question.folder->text().trimmed();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Only an absolute path is accepted: "out/" is refused, and so is a folder that cannot be
    // created.
    if (!folder.startsWith(QLatin1Char('/')) || !CreateFolderTree(platform::PathBytes(folder))) {
        ShowPrompt(window(), LoadString(IDS_FOLDER_NOT_CREATED), folder, PromptButtons::Ok);
        return;
    }
    // The overwrite checkbox is passed on. No picture copy is made, and no answers are shared with
    // other exports.
    const int n = ExportRegions(folder, question.overwrite->isChecked(), nullptr, nullptr);
    // When nothing was written, nothing is shown. For one file the singular message is used, with
    // n and the folder filled in.
    if (n != 0)
        ShowPrompt(window(),
                   FormatText(LoadString(n == 1 ? IDS_REGION_SAVED : IDS_REGIONS_SAVED),
                              {QString::number(n), folder}),
                   LoadString(IDS_EXPORT_REGIONS_CAPTION), PromptButtons::Ok);
}
