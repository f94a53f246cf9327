// The picture leaving the editor with its annotation drawn in: the merged rendering, the upload and
// mail copies, Save Image Merged with Tags and Save Image As Animation.
//
// Painting moves view and note state for the moment, so it runs on the user-interface thread;
// encoding and writing run on a worker. Every file goes through a temporary file and a rename.

#include "app/editor/CQuillonEditView.h"

#include "annotation/PathsAndFiles.h"
#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/ReadOnlyFile.h"
#include "app/editor/MergedOutput.h"
#include "app/editor/WorkerWait.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GifWriter.h"
#include "platform/JpegEncoder.h"
#include "platform/SpecialFolders.h"

#include <QColorSpace>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QString FromLocal(const std::string& path) {
    return platform::PathText(path);
}

void ReportOutputFailed(QWidget* owner) {
    ShowPrompt(owner, LoadString(IDS_EXPORT_FAILED), LoadString(IDS_EXPORT_FAILED_CAPTION),
               PromptButtons::Ok);
}

// The key colour as the GIF writer compares pixels.
QRgb KeyRgb() {
    return qRgb(kMergedKeyColorRef & 0xFF, (kMergedKeyColorRef >> 8) & 0xFF,
                (kMergedKeyColorRef >> 16) & 0xFF);
}

// A GIF carries no colour profile: a picture with one is turned into sRGB values, which is what a
// GIF is read as. A profile Qt cannot read leaves the values as they are.
QImage InSrgb(QImage pixels, const std::string& profile) {
    if (profile.empty() || pixels.isNull())
        return pixels;
    const QColorSpace source = QColorSpace::fromIccProfile(QByteArray::fromStdString(profile));
    if (!source.isValid())
        return pixels;
    pixels.setColorSpace(source);
    pixels.convertToColorSpace(QColorSpace::SRgb);
    return pixels;
}

// Where an output of the picture at path is proposed: its own folder, or the documents folder for
// a picture without a file of its own.
QString ProposedPath(const QString& picture, const QString& name) {
    const QString folder = picture.isEmpty() || QFileInfo(picture).absolutePath().startsWith(
                                                    FromLocal(platform::PrivateTempFolder()))
                               ? FromLocal(platform::DocumentsFolder())
                               : QFileInfo(picture).absolutePath();
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace

// ---- rendering ------------------------------------------------------------------------------------

void CQuillonEditView::DeactivateRegions() {
    for (CAnnotationEdit& box : m_boxes)
        if (CTagRegion* region = box.GetRegion())
            region->Deactivate();
    viewport()->update();
}

double CQuillonEditView::MergedScale(float scale) {
    const bool limit = std::exchange(m_bLimitMergedSize, false);
    if (!HasPicture() || scale <= 0.0f)
        return 0;
    // A mail of a large picture shown small is sent at the size it is shown.
    const QImage& pixels = m_pDoc->m_image.Pixels();
    const QSize display = GetDisplayedImageSize();
    if (limit && pixels.width() * scale > 1600 && pixels.height() * scale > 1200 && display.width() < 1600 &&
        display.height() < 1200)
        scale = m_fZoom;
    return scale;
}

QImage CQuillonEditView::PaintMergedImage(bool drawAnnotation, bool drawPicture, float scale) {
    const double perPixel = MergedScale(scale);
    return perPixel > 0 ? RenderMerged(perPixel, drawAnnotation, drawPicture) : QImage();
}

std::vector<std::pair<int, int>> CQuillonEditView::MergedBusyRows(MergedScene& scene) {
    std::vector<std::pair<int, int>> busy;
    // What a box repaints on screen (its frame, region ring and callout), in output rows, with room
    // for smoothing and the pen.
    const QPoint scroll = ScrollPosition();
    constexpr int kPad = 6;
    for (CAnnotationEdit& box : scene.boxes) {
        QRegion area;
        if (!box.GetUpdateRegion(&area) || area.isEmpty())
            continue;
        const QRect canvas = area.boundingRect().translated(scroll);
        const int top = canvas.top() - m_ptImageOrigin.y() - scene.out.top;
        const int bottom = canvas.bottom() + 1 - m_ptImageOrigin.y() - scene.out.top;
        busy.emplace_back(top - kPad, bottom + kPad);
    }
    return busy;
}

bool CQuillonEditView::RenderMergedImage(const QString& path, bool drawAnnotation, bool drawPicture,
                                         float scale) {
    const double perPixel = MergedScale(scale);
    if (perPixel <= 0 || path.isEmpty())
        return false;
    MergedScene scene = MakeMergedScene(perPixel);
    const IntRect out = scene.out;
    if (out.IsEmpty())
        return false;
    const int rows = m_nMergedBandRows > 0 ? m_nMergedBandRows : MergedBandRows(out.Width());
    const std::vector<int> bands = MergedBandHeights(
        out.Height(), rows, drawAnnotation ? MergedBusyRows(scene) : std::vector<std::pair<int, int>>{});
    // The picture keeps its colours: its source's colour profile goes with it. Every rendering is an
    // output or a temporary file: a link at the path is replaced, not followed.
    platform::JpegFormat format(90);
    format.iccProfile = m_pDoc->m_image.IccProfile();
    return platform::SaveJpegInBands(
        platform::PathBytes(path), QSize(out.Width(), out.Height()), format, bands,
        [&](QImage& band, int top) {
            PaintMergedRows(band, top, scene, drawAnnotation, drawPicture);
            return true;
        },
        platform::LinkPolicy::Replace);
}

// ---- copies for mail and uploads ------------------------------------------------------------------

QString CQuillonEditView::MakeUploadCopy() {
    // What the copy is made of is taken on the user-interface thread; the rest works on that.
    struct Snapshot {
        platform::Image picture;
        CQuillNote note;
        QString path;
        int quality = 90;
    } snap;
    const bool taken = RunOnUserInterfaceThread([this, &snap] {
                           if (!HasPicture())
                               return 0;
                           snap.picture = m_pDoc->m_image;
                           snap.note = m_pDoc->m_note;
                           snap.path = GetDocumentPath();
                           snap.quality = std::clamp(int(m_pDoc->m_nJpegQuality), 1, 100);
                           return 1;
                       }) == 1;
    if (!taken)
        return {};
    const QSize size = UploadCopySize(snap.picture.Width(), snap.picture.Height());
    if (size == snap.picture.Size() && !snap.path.isEmpty())
        return snap.path;

    const std::string copy = MakeTempFileName();
    const bool written = !copy.empty() && RunOnWorkerAndWait([&snap, &copy, size] {
        const platform::Image small = snap.picture.Scaled(size);
        std::string encoded, file;
        // The packet keeps the full picture's units and size; a reader scales it to these pixels.
        return !small.IsNull() && small.EncodeJpeg(encoded, snap.quality) &&
               snap.note.SaveToJpegBytes(encoded, file, false) && platform::WriteFileAtomically(copy, file);
    });
    if (written)
        return FromLocal(copy);
    if (!copy.empty())
        QFile::remove(FromLocal(copy));
    return {};
}

namespace {

enum class CopyOutcome { Made, Stopped, Failed };

} // namespace

QString CQuillonEditView::MakeMergedUploadCopy() {
    QString target;
    const int made = RunOnUserInterfaceThread([this, &target] {
        if (!HasPicture())
            return int(CopyOutcome::Stopped);
        DeactivateRegions();
        if (!CheckTagsInsideMatte(MatteCheck::Output))
            return int(CopyOutcome::Stopped);
        target = FromLocal(MakeTempFileName());
        return int(!target.isEmpty() && RenderMergedImage(target, true, true, 1.0f) ? CopyOutcome::Made
                                                                                    : CopyOutcome::Failed);
    });
    if (made == int(CopyOutcome::Made))
        return target;
    if (!target.isEmpty())
        QFile::remove(target);
    if (made != int(CopyOutcome::Stopped))
        RunOnUserInterfaceThread([this] {
            ReportOutputFailed(window());
            return 0;
        });
    return {};
}

QString CQuillonEditView::MakeMergedMailCopy() {
    if (!HasPicture() || !CheckTagsInsideMatte(MatteCheck::Output)) {
        m_bLimitMergedSize = false;
        return {};
    }
    const QString target = MakeTempMergedFileName(GetDocumentPath());
    if (!target.isEmpty() && RenderMergedImage(target, true, true, 1.0f))
        return target;
    m_bLimitMergedSize = false;
    if (!target.isEmpty())
        QFile::remove(target);
    ReportOutputFailed(window());
    return {};
}

// ---- the save commands ----------------------------------------------------------------------------

namespace {

// The save dialog of an output file; empty when cancelled.
QString AskOutputFile(QWidget* owner, const QString& proposed, const char* suffix, unsigned filter) {
    QFileDialog dialog(owner, QString(), proposed, LoadString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    dialog.selectFile(proposed);
    if (CQuillonEditView::RunDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// The picture itself is never an output's target: another name for it (a link, "./") counts too.
bool RefuseOwnPicture(QWidget* owner, const QString& target, const QString& picture) {
    if (picture.isEmpty() || !(target == picture || IsSameFile(target, picture)))
        return false;
    ShowPrompt(owner, LoadString(IDS_MERGED_SAME_FILE), LoadString(AFX_IDS_APP_TITLE), PromptButtons::Ok);
    return true;
}

} // namespace

void CQuillonEditView::OnSaveMerged() {
    CommandPrologue();
    if (!HasPicture() || !CheckTagsInsideMatte(MatteCheck::Output))
        return;
    DeactivateRegions();
    const QString picture = GetDocumentPath();
    const QString path =
        AskOutputFile(window(), ProposedPath(picture, MakeMergedFileName(picture)), "jpg", IDS_MERGED_FILTER);
    if (path.isEmpty() || RefuseOwnPicture(window(), path, picture))
        return;
    if (!RenderMergedImage(path, true, true, 1.0f)) {
        ReportOutputFailed(window());
        return;
    }
    // The index reads the new file at the size its thumbnail needs.
    GetFilesDB().AddImage(platform::PathBytes(path));
}

void CQuillonEditView::OnSaveAnimation() {
    CommandPrologue();
    if (!HasPicture())
        return;
    const bool wasModified = m_pDoc->IsModified();
    if (!m_pDoc->ConfirmSaveBeforeShare(false))
        return;
    const IntRect out = MergedOutputRect(MatteInPicturePixels(), 1.0f, 1.0f);
    if ((out.Width() > 1024 || out.Height() > 1024) &&
        ShowPrompt(window(), LoadString(IDS_TOO_BIG_IMAGE), LoadString(IDS_TOO_BIG_IMAGE_CAPTION),
                   PromptButtons::OkCancel) != IDOK)
        return;
    // The save made the same check.
    if (!wasModified && !CheckTagsInsideMatte(MatteCheck::Output))
        return;
    DeactivateRegions();
    const QString picture = GetDocumentPath();
    const QString path = AskOutputFile(window(), ProposedPath(picture, MakeAnimationFileName(picture)), "gif",
                                       IDS_ANIMATION_FILTER);
    if (path.isEmpty() || RefuseOwnPicture(window(), path, picture))
        return;

    // The picture first, then the tags over it: the tags frame shows the picture where it is the key
    // colour. Both frames stay in memory.
    const int delay =
        static_cast<int>(std::min<quint64>(quint64(ReadSettingDword(setting::GifDelay)) * 100, 65535));
    std::vector<platform::GifFrame> frames(2);
    frames[0].image =
        platform::Image(InSrgb(PaintMergedImage(false, true, 1.0f), m_pDoc->m_image.IccProfile()));
    frames[0].delayCentiseconds = delay;
    frames[0].dither = true;
    frames[1].image = platform::Image(PaintMergedImage(true, false, 1.0f));
    frames[1].delayCentiseconds = delay;
    frames[1].transparentColor = KeyRgb();
    const std::string target = platform::PathBytes(path);
    if (frames[0].image.IsNull() || frames[1].image.IsNull() || !RunOnWorkerAndWait([&frames, &target] {
            return platform::SaveGif(target, frames, 0, platform::LinkPolicy::Replace);
        })) {
        ReportOutputFailed(window());
        return;
    }
    OpenWithDesktop(QUrl::fromLocalFile(path));
}

bool CQuillonEditView::OnOutputCommand(int id) {
    switch (id) {
    case ID_SAVE_MERGED:
    case ID_SAVE_ANIMATION:
    case ID_EDIT_COPY_IMAGE:
    case ID_EDIT_PASTE_IMAGE:
    case ID_CLEAR_CLIPBOARD:
        break;
    default:
        return false;
    }
    // The hidden editor of organize mode gives nothing away and takes nothing in.
    if (m_bOrganizeMode)
        return true;
    switch (id) {
    case ID_SAVE_MERGED:
        OnSaveMerged();
        break;
    case ID_SAVE_ANIMATION:
        OnSaveAnimation();
        break;
    case ID_EDIT_COPY_IMAGE:
        OnCopyImage();
        break;
    case ID_EDIT_PASTE_IMAGE:
        OnPasteImage();
        break;
    default:
        OnClearClipboard();
        break;
    }
    UpdateCommandStates();
    return true;
}
