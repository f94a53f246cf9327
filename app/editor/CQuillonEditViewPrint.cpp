// Printing and print preview of the editor view: the merged picture, centred on one page.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/EditViewGeometry.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

namespace {

double PrintScreenDpi() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return 96.0;
}

} // namespace

// One print or preview: the preview draws its page again on every change of its settings, and the
// changed-picture question belongs to the job, not to each drawing.
class CQuillonEditView::PrintJob {
public:
    explicit PrintJob(CQuillonEditView& view) : m_view(view) {
        m_view.m_bPrintJob = true;
        m_view.m_printAnswer = PrintAnswer::None;
    }
    ~PrintJob() {
        m_view.m_bPrintJob = false;
        m_view.m_printAnswer = PrintAnswer::None;
    }
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

private:
    CQuillonEditView& m_view;
};

bool CQuillonEditView::ConfirmPrint() {
    if (m_printAnswer != PrintAnswer::None)
        return m_printAnswer == PrintAnswer::Print;
    bool print = true;
    if (m_pDoc->IsModified()) {
        // Over the preview while it shows, else over the main window.
        QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window();
        print = ShowPrompt(owner, LoadString(IDS_CHANGED_FILE), LoadString(IDS_CHANGED_FILE_CAPTION),
                           PromptButtons::OkCancel) == IDOK &&
                m_pDoc->DoFileSave();
    }
    if (m_bPrintJob)
        m_printAnswer = print ? PrintAnswer::Print : PrintAnswer::Skip;
    return print;
}

bool CQuillonEditView::OnPrint(QPrinter* printer) {
    if (!printer || !HasPicture() || !ConfirmPrint())
        return false;
    CommitTagsToNote();
    // One logical unit of the page is one screen pixel.
    const double unit = printer->resolution() / PrintScreenDpi();
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int pw = static_cast<int>(page.width() / unit);
    const int ph = static_cast<int>(page.height() / unit);
    // The mat in picture pixels: a printout is the merged picture, whatever the zoom.
    const IntRect mat = MatteInPicturePixels();
    const PrintPlacement place = PlaceOnPage(mat.Width(), mat.Height(), pw, ph);
    const QImage merged = RenderMerged(1.0 / place.ratio);
    if (merged.isNull())
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    painter.scale(unit, unit);
    painter.drawImage(QRect(place.x, place.y, place.width, place.height), merged);
    painter.end();
    return true;
}

void CQuillonEditView::OnFilePrint() {
    CommandPrologue();
    if (!HasPicture())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintJob job(*this);
    OnPrint(&printer);
}

void CQuillonEditView::OnFilePrintPreview() {
    CommandPrologue();
    if (!HasPicture())
        return;
    PrintJob job(*this);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { OnPrint(p); });
    CMainFrame* frame = Frame();
    if (frame && frame->EditToolBar())
        frame->EditToolBar()->hide();
    preview.exec();
    if (frame)
        frame->ShowEditBars();
}
