// Tag XML files of the editor view: the whole annotation written to a file of its own, and read back
// from one, refitted to the current picture.

#include "app/editor/CQuillonEditView.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/TagXmlFile.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The picture's file name with its last extension replaced by ".xml"; "Exported.xml" for a path
// without a folder.
QString ProposedXmlName(const QString& picture) {
    const qsizetype slash = picture.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("Exported.xml");
    QString name = picture.mid(slash + 1);
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".xml");
}

// The file dialog of both commands, answered through the view's dialog runner.
QString ChooseXmlFile(QWidget* parent, bool save, const QString& folder, const QString& proposed) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(LoadString(IDS_XML_FILTER) + QStringLiteral(" (*.xml)"));
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (CQuillonEditView::RunDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

void CQuillonEditView::OnExportTagsXml() {
    CommandPrologue();
    if (!HasPicture())
        return;
    CommitTagsToNote();
    const QString picture = m_pDoc->m_strPath;
    const QString path =
        ChooseXmlFile(window(), true, QFileInfo(picture).absolutePath(), ProposedXmlName(picture));
    if (path.isEmpty())
        return;
    if (!platform::WriteFileAtomically(platform::PathBytes(path), m_pDoc->m_note.GetPacketText()))
        ShowPrompt(window(), LoadString(IDS_EXPORT_METADATA_FAILED),
                   LoadString(IDS_EXPORT_METADATA_FAILED_CAPTION), PromptButtons::Ok);
}

void CQuillonEditView::OnImportTagsXml() {
    CommandPrologue();
    if (!HasPicture() || !m_pDoc->ConfirmSaveBeforeShare(false))
        return;
    const QString path = ChooseXmlFile(window(), false, QFileInfo(m_pDoc->m_strPath).absolutePath(), {});
    if (path.isEmpty())
        return;
    std::string text;
    // A text that holds no annotation would leave the picture with an empty one: it changes nothing.
    if (!ReadTagXmlFile(platform::PathBytes(path), text) || !IsNotePacket(text)) {
        ShowPrompt(window(), LoadString(IDS_IMPORT_METADATA_FAILED),
                   LoadString(IDS_IMPORT_METADATA_FAILED_CAPTION), PromptButtons::Ok);
        return;
    }

    // The picture and its own note as they are on disk.
    CQuillonEditDoc& doc = *m_pDoc;
    platform::Image image;
    if (image.Load(platform::PathBytes(doc.m_strPath)))
        doc.m_image = std::move(image);
    doc.m_nOutWidth = doc.m_image.Width();
    doc.m_nOutHeight = doc.m_image.Height();
    doc.m_nJpegQuality = 90;
    doc.m_bPixelsChanged = false;
    CQuillNote& note = doc.m_note;
    note.Clear();
    note.LoadFromFile(platform::PathBytes(doc.m_strPath), false);

    // Places refer to the view size an old file names, else to its image size, else to this picture.
    const TagXmlSizes sizes = ReadTagXmlSizes(text);
    const bool legacy = sizes.viewX != 0 && sizes.viewY != 0;
    note.SetPacketText(text);
    m_bShowCaption = note.HasCaption();
    AdoptForeignPlaces(legacy ? sizes.viewX : sizes.imageX, legacy ? sizes.viewY : sizes.imageY);
    doc.SetModifiedFlag(true);
    viewport()->update();
}
