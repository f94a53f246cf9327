/*
 * A scroll area that shows one opened JPEG file in a centred label and keeps its path for PathName
 * and the window title.
 */
#include "app/editor/EditViewPlaceholder.h"

#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "platform/widgets/PlainText.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>

EditViewPlaceholder::EditViewPlaceholder(QWidget* parent) : QScrollArea(parent) {
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    setWidget(m_label);
    setWidgetResizable(true);
}

bool EditViewPlaceholder::OpenDocumentFile(const QString& path) {
    if (!IsJpegFile(path)) {
        platform::ShowPlainMessage(window(), QMessageBox::Warning, LoadString(IDS_NOT_JPEG_CAPTION),
                                   LoadString(IDS_NOT_JPEG));
        return false;
    }
    QImageReader reader(path);
    // Keeps Qt from applying the file's EXIF orientation, so the pixels show as stored.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    // On either failure a warning is shown, and the path, the shown picture and the last document
    // path stay as they were.
    if (image.isNull()) {
        platform::ShowPlainMessage(window(), QMessageBox::Warning, LoadString(IDS_CANT_LOAD_IMAGE_CAPTION),
                                   LoadString(IDS_CANT_LOAD_IMAGE));
        return false;
    }
    m_label->setPixmap(QPixmap::fromImage(image));
    m_path = path;
    SetLastDocumentPath(path);
    return true;
}

void EditViewPlaceholder::CloseImage() {
    m_label->clear();
    m_path.clear();
}

QString EditViewPlaceholder::Title() const {
    const QString app = LoadString(AFX_IDS_APP_TITLE);
    // Gives the file name, a dash and the application title, or the title alone when no file is
    // open.
    return m_path.isEmpty() ? app : QFileInfo(m_path).fileName() + QStringLiteral(" - ") + app;
}

#include "moc_EditViewPlaceholder.cpp"
