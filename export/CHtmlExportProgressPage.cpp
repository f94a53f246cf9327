/*
 * Runs the export on a worker thread and shows its progress. The worker calls the progress,
 * question and end-page methods from its own thread. Widget updates and end-page changes are
 * posted to the UI thread, and questions run there through RunOnUiThread. m_runOpen keeps the
 * wizard from moving on until ShowEndPage or a failed start sets m_endPage. m_closing, set by
 * StopAndWait, makes every late post or question a no-op.
 */
#include "export/CHtmlExportProgressPage.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "platform/ThreadHandover.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CHtmlExportProgressPage::CHtmlExportProgressPage(bool regionsMode) : m_bRegionsMode(regionsMode) {
    setObjectName(QStringLiteral("237"));
    setTitle(LoadString(IDS_GALLERY_PAGE_PROGRESS));
    m_pBar = new QProgressBar(this);
    m_pBar->setObjectName(QStringLiteral("1060"));
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    m_pStatus = new QLabel(LoadString(IDS_GALLERY_STATIC), this);
    m_pStatus->setObjectName(QStringLiteral("1104"));
    m_pStatus->setAlignment(Qt::AlignCenter);
    m_pStatus->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_pBar);
    layout->addWidget(m_pStatus);
    layout->addStretch(2);
}

CHtmlExportProgressPage::~CHtmlExportProgressPage() {
    // The page cannot be destroyed while the worker still uses it, so destruction stops the run
    // and waits.
    StopAndWait();
}

void CHtmlExportProgressPage::initializePage() {
    if (!m_bRegionsMode)
        Sheet()->ShowResetButton(false);
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    if (m_bRegionsMode)
        m_thread.m_pRegionsWizard = static_cast<CExportRegionsWizard*>(Sheet());
    else
        m_thread.m_pFolderWizard = static_cast<CExportFolderWizard*>(Sheet());
    m_thread.m_pPage = this;
    // Each entry resets the end state, so a repeated visit starts a fresh run.
    m_endPage = -1;
    m_endShown = false;
    m_runOpen = m_thread.Start();
    if (!m_runOpen)
        m_endPage = Sheet()->CancelPageId();
    emit completeChanged();
}

bool CHtmlExportProgressPage::isComplete() const {
    // Next stays disabled while the run is open.
    return !m_runOpen;
}

int CHtmlExportProgressPage::nextId() const {
    // -1 while the run is open means there is no next page.
    return m_endPage;
}

void CHtmlExportProgressPage::OnQueryCancel() {
    m_thread.Stop();
    CloseQuestion();
}

void CHtmlExportProgressPage::CloseQuestion() {
    if (!m_inQuestion)
        return;
    // The question is the dialog on top; it answers Cancel.
    if (auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        question && question != wizard())
        question->reject();
}

void CHtmlExportProgressPage::StopAndWait() {
    // Set first, so posted updates and questions that arrive from now on do nothing.
    m_closing = true;
    OnQueryCancel();
    // Never a blocking join: the worker may be waiting for a call on this thread.
    while (!m_thread.Wait(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void CHtmlExportProgressPage::OnRunEnded() {
    // A run that ends without choosing an end page goes to the cancel page.
    if (!m_endShown)
        ShowEndPage(GalleryEndPage::Cancel);
}

void CHtmlExportProgressPage::SetStatusText(const std::string& text) {
    // The text is converted on the calling thread and copied into the posted call.
    const QString value = QString::fromStdString(text);
    platform::PostTo(this, [this, value] {
        if (!m_closing)
            m_pStatus->setText(value);
    });
}

void CHtmlExportProgressPage::SetProgress(int position) {
    platform::PostTo(this, [this, position] {
        if (!m_closing)
            m_pBar->setValue(position);
    });
}

int CHtmlExportProgressPage::AskOverwrite(const std::string&, const std::string& question) {
    // Checked before the call is handed over, inside it, and again after the answer. A stop during
    // the prompt turns the user's answer into Cancel.
    if (IsStopRequested())
        return IDCANCEL;
    const QString text = QString::fromStdString(question);
    return RunOnUiThread([this, &text] {
        if (IsStopRequested())
            return int(IDCANCEL);
        PromptRequest request;
        request.owner = wizard();
        request.text = text;
        request.buttons = PromptButtons::Overwrite;
        m_inQuestion = true;
        const int answer = ShowPrompt(request);
        m_inQuestion = false;
        return IsStopRequested() ? int(IDCANCEL) : answer;
    });
}

bool CHtmlExportProgressPage::AskContinue(const std::string& text, const std::string& caption) {
    if (IsStopRequested())
        return false;
    const QString body = QString::fromStdString(text);
    const QString title = QString::fromStdString(caption);
    // Only an IDYES answer gives true; a stop while asking reads as No.
    return RunOnUiThread([this, &body, &title] {
               if (IsStopRequested())
                   return int(IDNO);
               m_inQuestion = true;
               const int answer = ShowPrompt(wizard(), body, title, PromptButtons::YesNo);
               m_inQuestion = false;
               return IsStopRequested() ? int(IDNO) : answer;
           }) == IDYES;
}

void CHtmlExportProgressPage::ShowMessage(const std::string& text, const std::string& caption) {
    const QString body = QString::fromStdString(text);
    const QString title = QString::fromStdString(caption);
    RunOnUiThread([this, &body, &title] {
        m_inQuestion = true;
        ShowPrompt(wizard(), body, title, PromptButtons::Ok);
        m_inQuestion = false;
        return int(IDOK);
    });
}

void CHtmlExportProgressPage::ShowEndPage(GalleryEndPage page) {
    // Set at once on the calling thread, so OnRunEnded does not queue a second end page behind
    // this one.
    m_endShown = true;
    const bool complete = page == GalleryEndPage::Complete;
    platform::PostTo(this, [this, complete] {
        // Only the first end page applies: after it m_runOpen is false and later posts return
        // here.
        if (m_closing || !m_runOpen)
            return;
        // m_endPage is set before next(), because next() moves to whatever nextId returns.
        m_endPage = complete ? Sheet()->CompletePageId() : Sheet()->CancelPageId();
        m_runOpen = false;
        emit completeChanged();
        wizard()->next();
    });
}

bool CHtmlExportProgressPage::IsStopRequested() {
    return m_thread.IsStopRequested();
}

int CHtmlExportProgressPage::RunOnUiThread(const std::function<int()>& fn) {
    // Once the page closes nothing more is shown; the run reads Cancel.
    const std::function<int()> guarded = [this, &fn] { return m_closing ? int(IDCANCEL) : fn(); };
    if (CQuillonEditApp* app = AfxGetApp())
        return app->RunOnUiThread(guarded);
    return platform::RunAndWait(qApp, guarded);
}

#include "moc_CHtmlExportProgressPage.cpp"
