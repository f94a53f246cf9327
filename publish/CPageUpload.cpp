/*
 * Runs one upload worker per activation or Retry and turns its reports into widget changes on the
 * user-interface thread. StartRun hands the worker the current provider, title, text and blog id,
 * and bumps a run counter. Text and progress reports are posted, while the picture and notice
 * calls wait for the user-interface thread. The worker's last call posts the result, and
 * OnRunEnded then joins it, picks the success, cancelled or error page through nextId and moves
 * on. StopAndWait ends a run on Cancel and in the destructor.
 */
#include "publish/CPageUpload.h"

#include "app/document/DocumentPrompts.h"
#include "app/editor/WorkerWait.h"
#include "app/shell/StringTable.h"
#include "export/core/PublishErrorState.h"
#include "platform/ThreadHandover.h"
#include "publish/CBlogUploadWizard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CPageUpload::CPageUpload(CBlogUploadWizard* sheet) : m_sheet(sheet), m_bridge(sheet) {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_UPLOAD));
    setFinalPage(true);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QString::number(IDC_STATUS));
    m_pDetails = new QLabel(this);
    m_pDetails->setObjectName(QString::number(IDC_DETAILS));
    for (QLabel* line : {m_pStatus, m_pDetails}) {
        line->setAlignment(Qt::AlignHCenter);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
    }
    auto* fixed = new QLabel(LoadString(IDS_BLOG_IN_PROGRESS), this);
    fixed->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(fixed);
    layout->addWidget(m_pProgress);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pDetails);
    layout->addStretch(2);
}

CPageUpload::~CPageUpload() {
    StopAndWait();
}

void CPageUpload::initializePage() {
    StartRun();
}

bool CPageUpload::isComplete() const {
    return false; // Finish stays disabled; the worker moves on to the result page
}

int CPageUpload::nextId() const {
    // Stays -1 until OnRunEnded picks a page, so next() has nowhere to go while a run is open.
    return m_endPage;
}

void CPageUpload::StartRun() {
    m_pDetails->clear();
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    // A run before a Retry has ended already (its result page was shown after it), but make sure.
    while (!m_thread.Wait(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // These still hold values from the previous run and are reset before the worker can report.
    m_closing = false;
    m_endPage = -1;
    m_bridge.Restart();
    m_thread.m_pPage = this;
    m_thread.m_provider = g_pCurrentBlogProvider;
    m_thread.m_title = g_BlogTitle;
    m_thread.m_text = g_BlogText;
    m_thread.m_blogId = g_BlogId;
    // A new run number makes any result still queued from an earlier run fail the check in
    // ShowResultPage's callback.
    ++m_run;
    m_runOpen = true;
    if (!m_thread.Start()) {
        // A worker that could not start ends the run through the same posted path as a failed one.
        SetPublishErrorKind(PublishErrorUnexpected);
        ShowResultPage(PublishErrorUnexpected);
    }
}

void CPageUpload::StopAndWait() {
    if (!m_runOpen && !m_thread.IsRunning())
        return;
    m_closing = true;
    m_bridge.Stop();
    m_thread.Stop();
    // Never a blocking join: the worker may be waiting for a call on this thread.
    while (!m_thread.Wait(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    m_runOpen = false;
}

void CPageUpload::Report(std::function<void()> show) {
    // m_closing is tested when the call runs, not when it is posted, so reports queued before
    // Cancel are dropped.
    platform::PostTo(this, [this, show = std::move(show)] {
        if (!m_closing)
            show();
    });
}

void CPageUpload::SetStatusText(const std::string& text) {
    Report([line = m_pStatus, value = QString::fromStdString(text)] { line->setText(value); });
}

void CPageUpload::SetDetailsText(const std::string& text) {
    Report([line = m_pDetails, value = QString::fromStdString(text)] { line->setText(value); });
}

void CPageUpload::SetProgress(int position) {
    Report([bar = m_pProgress, position] { bar->setValue(position); });
}

BlogUploadCopies CPageUpload::MakeCopies() {
    BlogUploadCopies copies;
    // copies is filled through the reference on the user-interface thread and returned once the
    // call has run; while closing it stays default-made.
    RunOnUserInterfaceThread([this, &copies] {
        if (!m_closing && m_sheet->m_copyMaker)
            copies = m_sheet->m_copyMaker();
        return 0;
    });
    return copies;
}

void CPageUpload::ShowNotice(const std::string& title, const std::string& text) {
    RunOnUserInterfaceThread([this, &title, &text] {
        // Without an owner window: the box stays valid whatever happens to the wizard meanwhile.
        if (!m_closing)
            ShowPrompt(nullptr, QString::fromStdString(text), QString::fromStdString(title),
                       PromptButtons::Ok);
        return 0;
    });
}

void CPageUpload::ShowResultPage(int errorKind) {
    const unsigned run = m_run;
    // The run number taken when posting is compared on arrival, so a result from a run replaced by
    // Retry is dropped.
    platform::PostTo(this, [this, run, errorKind] {
        if (run == m_run)
            OnRunEnded(errorKind);
    });
}

void CPageUpload::OnRunEnded(int errorKind) {
    // The worker posted this as its last step; joining makes everything it wrote visible here.
    m_thread.Join();
    // A stopped run, or a second end report for the same run, changes no page.
    if (m_closing || !m_runOpen)
        return;
    m_runOpen = false;
    switch (errorKind) {
    case 0:
        g_BlogText.clear();
        m_endPage = CBlogUploadWizard::PageSucceeded;
        break;
    case PublishErrorCancelled:
        m_endPage = CBlogUploadWizard::PageCanceled;
        break;
    default:
        m_endPage = CBlogUploadWizard::PageError;
        break;
    }
    // next() consults nextId, so m_endPage has to be set first; a successful run also clears the
    // shared post text above.
    m_sheet->next();
}

#include "moc_CPageUpload.cpp"
