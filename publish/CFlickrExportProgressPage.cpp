/*
 * Shows the progress of a multi-photo export: the current file's name and a small preview, a
 * per-file bar, a files-done count with an overall bar, and a status line. OnSetActive resets both
 * bars and has the wizard start the export worker. The worker then calls ShowCurrentFile,
 * ShowFileCount, SetFilePos and SetUploadStatus, and each of these posts its change to the page's
 * thread. paintEvent draws the stored preview inside the box that PreviewRect computes.
 */
#include "publish/CFlickrExportProgressPage.h"

#include "platform/ThreadHandover.h"
#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Side of the square box, in pixels, that every preview is fitted into.
constexpr int kPreviewSide = 100;

} // namespace

CFlickrExportProgressPage::CFlickrExportProgressPage()
    : FlickrWizardPage(201, QStringLiteral("Exporting Photos To Flickr...")) {
    m_file = MakeLabel(QString(), this, "1065");
    m_fileBar = new QProgressBar(this);
    m_fileBar->setObjectName(QStringLiteral("1060"));
    m_count = MakeLabel(QString(), this, "1066");
    m_overallBar = new QProgressBar(this);
    m_overallBar->setObjectName(QStringLiteral("1078"));
    m_status = MakeLabel(QString(), this, "1067");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_count);
    layout->addWidget(m_overallBar);
    layout->addWidget(m_status);
    layout->addStretch();
    setMinimumHeight(310);
}

void CFlickrExportProgressPage::OnSetActive() {
    m_fileBar->setRange(0, 100);
    m_overallBar->setRange(0, 100);
    m_fileBar->setValue(0);
    m_overallBar->setValue(0);
    if (CFlickrWizard* sheet = Sheet())
        sheet->StartExportWorker();
}

int CFlickrExportProgressPage::nextId() const {
    CFlickrWizard* sheet = Sheet();
    return sheet ? sheet->m_nResultPage : -1;
}

QRect CFlickrExportProgressPage::PreviewRect(int width, int height) {
    // Zero or negative sizes give a null rectangle, which also keeps the divisions below from
    // dividing by zero.
    if (width <= 0 || height <= 0)
        return {};
    // The longer side becomes 100 and the other side is scaled by integer division. For example,
    // 300 by 200 gives 100 by 66, and 200 by 300 gives 66 by 100; a square takes this branch and
    // gives 100 by 100.
    if (height >= width)
        return QRect(200, 200, width * kPreviewSide / height, kPreviewSide);
    return QRect(200, 200, kPreviewSide, height * kPreviewSide / width);
}

void CFlickrExportProgressPage::ShowCurrentFile(const std::string& path) {
    QImage preview;
    // A failed load, including an empty path, leaves a null image, and paintEvent then draws no
    // preview; an empty path also clears the file label.
    if (preview.load(QString::fromStdString(path)))
        preview = preview.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString text =
        path.empty() ? QString() : QStringLiteral("Upoading \"%1\"...").arg(QString::fromStdString(path));
    platform::PostTo(this, [this, text, preview] {
        m_file->setText(text);
        m_preview = preview;
        // Only the fixed 100 by 100 box at (200, 200) is repainted, and that box covers every
        // rectangle PreviewRect can return.
        update(QRect(200, 200, kPreviewSide, kPreviewSide));
    });
}

void CFlickrExportProgressPage::ShowFileCount(int done, int total) {
    platform::PostTo(this, [this, done, total] {
        m_count->setText(QStringLiteral("%1 files of %2 uploaded").arg(done).arg(total));
        // The overall bar shows the integer percentage of files done; for example, 3 of 8 gives
        // 37. A total of 0 gives 0 instead of dividing by zero.
        m_overallBar->setValue(total ? done * 100 / total : 0);
    });
}

void CFlickrExportProgressPage::SetFilePos(int percent) {
    platform::PostTo(this, [this, percent] { m_fileBar->setValue(percent); });
}

void CFlickrExportProgressPage::SetUploadStatus(const std::string& text) {
    const QString status = QString::fromStdString(text);
    platform::PostTo(this, [this, status] { m_status->setText(status); });
}

void CFlickrExportProgressPage::paintEvent(QPaintEvent* e) {
    // The base painting runs first, so the preview lands on top of it.
    FlickrWizardPage::paintEvent(e);
    if (m_preview.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(PreviewRect(m_preview.width(), m_preview.height()), m_preview);
}

#include "moc_CFlickrExportProgressPage.cpp"
