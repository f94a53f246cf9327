#include "app/document/CQuillonEditDoc.h"

#include "annotation/JpegCarryOver.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/DocumentView.h"
#include "app/document/ReadOnlyFile.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

// The re-encoded picture keeps what the file it replaces held besides pixels (EXIF brought in line
// with the new pixels, other programs' segments, comments, trailing bytes). A source that cannot be
// read has nothing to keep.
bool CarryOver(const std::string& source, std::string& encoded) {
    std::string old;
    if (!platform::ReadWholeFile(source, old))
        old.clear();
    return JpegCarryOver::Merge(old, encoded, encoded);
}

} // namespace

bool CQuillonEditDoc::NeedsReencode() const {
    return m_image.Width() != m_nOutWidth || m_image.Height() != m_nOutHeight || m_nJpegQuality != 90 ||
           m_bPixelsChanged;
}

namespace {

// The picture at the output size and quality, as JPEG bytes; with its colour profile unless the
// file it replaces brings its own profile segments along (CarryOver keeps them byte for byte).
bool EncodeOutput(const platform::Image& image, int width, int height, int quality, bool withProfile,
                  platform::Image& out, std::string& encoded) {
    out = image;
    if (out.Width() != width || out.Height() != height) {
        if (width <= 0 || height <= 0)
            return false;
        out = image.Scaled(width, height);
        if (out.IsNull())
            return false;
    }
    platform::Image encodedPicture = out;
    if (!withProfile)
        encodedPicture.SetIccProfile({});
    return encodedPicture.EncodeJpeg(encoded, std::clamp(quality, 1, 100));
}

} // namespace

bool CQuillonEditDoc::ReencodePicture(const QString& path) {
    platform::Image out;
    std::string encoded;
    if (!HasPicture() ||
        !EncodeOutput(m_image, m_nOutWidth, m_nOutHeight, m_nJpegQuality, true, out, encoded) ||
        !platform::WriteFileAtomically(platform::PathBytes(path), encoded))
        return false;
    m_nImageQuality = std::clamp(int(m_nJpegQuality), 1, 100);
    m_note.SetDisplaySize(m_nOutWidth, m_nOutHeight);
    return true;
}

bool CQuillonEditDoc::WritePicture(const std::string& target, const std::string& source, bool reencode,
                                   CQuillNote& written, std::string& comment) {
    if (!reencode) {
        std::string head;
        if (!m_note.SaveToFile(target, source, false, written, head))
            return false;
        comment = CFilesDB::JpegComment(head);
        return true;
    }

    // Pixels and packet go into one buffer, written over the file in one step. Without a source
    // the picture brings its own colour profile.
    platform::Image out;
    std::string encoded;
    if (!EncodeOutput(m_image, m_nOutWidth, m_nOutHeight, m_nJpegQuality, source.empty(), out, encoded) ||
        (!source.empty() && !CarryOver(source, encoded)))
        return false;
    // The note is rescaled on a copy, so a failed write leaves it as the view knows it.
    CQuillNote note(m_note);
    note.SetDisplaySize(m_nOutWidth, m_nOutHeight);
    std::string file;
    if (!note.SaveToJpegBytes(encoded, file, true) || !platform::WriteFileAtomically(target, file))
        return false;
    written.LoadFromBytes(file, false);
    comment = CFilesDB::JpegComment(file);
    m_note = note;
    m_image = std::move(out);
    m_nImageQuality = std::clamp(int(m_nJpegQuality), 1, 100);
    m_bPixelsChanged = false;
    ++m_nReencodes;
    return true;
}

bool CQuillonEditDoc::AskReadOnlyOverwrite(const QString& path) {
    if (m_bBatch)
        return AskBatchAnswer(1) == 1;
    return ShowPrompt(Owner(), FormatString(IDS_READ_ONLY_OVERWRITE, path), LoadString(IDS_READ_ONLY_CAPTION),
                      PromptButtons::YesNo) == IDYES;
}

int CQuillonEditDoc::AskChangedFile(const QString& path) {
    PromptRequest request;
    request.owner = Owner();
    request.text = FormatString(IDS_FILE_CHANGED_ON_DISK, path);
    request.caption = LoadString(IDS_FILE_CHANGED_CAPTION);
    request.buttons = PromptButtons::SaveOverSaveAs;
    return ShowPrompt(request);
}

bool CQuillonEditDoc::OnSaveDocument(const QString& path) {
    if (!HasPicture() || path.isEmpty())
        return false;
    DocumentPrologue();
    const bool skipCommit = std::exchange(m_bSkipCommit, false);
    if (!skipCommit && m_pView) {
        m_pView->CommitTagsToNote();
        if (!m_pView->CheckTagsInsideMatte(MatteCheck::Save))
            return false;
    }

    // Another name for the open file (./x.jpg, a link) is the open file: never copied onto itself.
    const bool samePath = path == m_strPath || (!m_strPath.isEmpty() && IsSameFile(path, m_strPath));
    const QString target = samePath ? m_strPath : path;
    // The file at the open path is no longer the one read (replaced, rewritten, removed): its
    // segments belong to other pixels, so nothing is taken from it, and it is overwritten only when
    // the user says so.
    const bool fileChanged = OpenFileChanged();
    if (fileChanged && samePath) {
        switch (AskChangedFile(target)) {
        case IDYES:
            break;
        case IDNO: {
            // Boxes and mat were taken above.
            m_bSkipCommit = true;
            const bool saved = DoFileSaveAs();
            m_bSkipCommit = false;
            return saved;
        }
        default:
            return false;
        }
    }
    const bool readOnly = QFileInfo::exists(target) && IsReadOnlyFile(target);
    if (readOnly && !AskReadOnlyOverwrite(target))
        return false;

    bool reencode = false;
    CQuillNote written;
    std::string writtenComment;
    {
        // A read-only file the user agreed to overwrite is replaced by a file of its own mode; it is
        // never made writable, so a save that dies half-way leaves it as it was.
        const platform::ReadOnlyReplacement agreed(readOnly ? platform::PathBytes(target) : std::string());
        // A file that changed (went away, is no JPEG any more, holds other pixels) gives nothing:
        // the picture in memory is written in full rather than the user's work refused.
        const bool fromFile = !fileChanged && IsJpegFile(m_strPath);
        reencode = NeedsReencode() || !fromFile;
        if (!WritePicture(platform::PathBytes(target),
                          fromFile ? platform::PathBytes(m_strPath) : std::string(), reencode, written,
                          writtenComment)) {
            ReportSaveFailed(target);
            return false;
        }
    }
    RemoveSaveLeftovers(target);

    m_strPath = target;
    m_strTitlePath = target;
    m_openedFile = platform::IdentityOfFile(platform::PathBytes(target));
    NoteToPictureSize();
    // New pixels at a new size: the view shows them, with the places rescaled to them.
    if (reencode && m_pView)
        m_pView->OnPictureReencoded();
    // The row describes the file as written, its comment included.
    RecordSaved(target, written, writtenComment, samePath && !reencode);
    if (m_bSavedCurrent)
        m_bSavedOther = true;
    else
        m_bSavedCurrent = true;
    m_bModified = false;
    m_bHiddenChanges = false;
    Changed();
    return true;
}

void CQuillonEditDoc::RecordSaved(const QString& path, CQuillNote& written, const std::string& comment,
                                  bool keepThumbnail) {
    // The thumbnail comes from the pixels in memory (which are the file's); the file is never
    // decoded again for it, nor read back for its texts.
    const platform::Image pixels(m_image.Pixels());
    GetFilesDB().RecordWrittenImage(platform::PathBytes(path), written, comment, pixels, keepThumbnail);
}

bool CQuillonEditDoc::DoFileSave() {
    if (m_strPath.isEmpty())
        return DoFileSaveAs();
    return OnSaveDocument(m_strPath);
}

namespace {
CQuillonEditDoc::SaveAsChooser& SaveAsChooserSet() {
    static CQuillonEditDoc::SaveAsChooser chooser;
    return chooser;
}
} // namespace

void CQuillonEditDoc::SetSaveAsChooser(SaveAsChooser chooser) {
    SaveAsChooserSet() = std::move(chooser);
}

bool CQuillonEditDoc::DoFileSaveAs() {
    if (!HasPicture())
        return false;
    const QString proposed = m_strPath.isEmpty() ? m_strProposedPath : m_strPath;
    const QString path = SaveAsChooserSet()
                             ? SaveAsChooserSet()(Owner(), proposed)
                             : QFileDialog::getSaveFileName(Owner(), QString(), proposed, LoadString(IDS_OPEN_FILTER));
    if (path.isEmpty())
        return false;
    return OnSaveDocument(path);
}

int CQuillonEditDoc::AskBatchAnswer(int kind) {
    if (!m_bBatch)
        return 0;
    QString text;
    std::uint32_t yesAll = 0;
    std::uint32_t noAll = 0;
    if (kind == 1) {
        text = FormatString(IDS_READ_ONLY_OVERWRITE, m_strPath);
        yesAll = kBatchOverwriteAll;
        noAll = kBatchSkipAll;
    } else if (kind == 2) {
        text = LoadString(IDS_TAGS_OUTSIDE_MAT_TEXT);
        yesAll = kBatchMatteYesAll;
        noAll = kBatchMatteNoAll;
    } else {
        return -1;
    }
    if (m_nBatchAnswers & yesAll)
        return 1;
    if (m_nBatchAnswers & noAll)
        return 2;

    PromptRequest request;
    request.owner = Owner();
    request.text = text;
    request.caption = LoadString(kind == 1 ? IDS_READ_ONLY_CAPTION : IDS_TAGS_OUTSIDE_MAT_CAPTION);
    request.buttons = PromptButtons::Overwrite;
    request.overwriteMode = kind;
    switch (ShowPrompt(request)) {
    case IDC_OVERWRITE_ALL:
        m_nBatchAnswers |= yesAll;
        return 1;
    case IDC_OVERWRITE:
        return 1;
    case IDC_SKIP_ALL:
        m_nBatchAnswers |= noAll;
        return 2;
    case IDC_SKIP:
        return 2;
    case IDCANCEL:
        m_nBatchAnswers |= kBatchCancelled;
        return -1;
    default:
        return -1;
    }
}

bool CQuillonEditDoc::ConfirmSaveBeforeShare(bool checkMatWhenUnchanged) {
    if (m_bModified) {
        if (ShowPrompt(Owner(), LoadString(IDS_CHANGED_FILE), LoadString(IDS_CHANGED_FILE_CAPTION),
                       PromptButtons::OkCancel) != IDOK)
            return false;
        // An untitled picture is given a name first.
        return DoFileSave();
    }
    if (checkMatWhenUnchanged && m_pView)
        return m_pView->CheckTagsInsideMatte();
    return true;
}
