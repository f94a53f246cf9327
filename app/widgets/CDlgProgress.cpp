/*
 * Runs a caller's step callback on a CProgressThread and keeps the dialog's controls current
 * across two threads through two locked hand-offs. Calls made off the user-interface thread go
 * into m_posted, and a 10 ms timer on that thread swaps the queue out and runs it.
 * RunStepOnUiThread posts work this way and then blocks the worker on m_stepDone until the posted
 * call reports its own step number. Cancelling sets m_bCancelled, asks the worker to stop and
 * wakes any waiting step. m_callback, m_userData and m_nSteps must be set before exec(), because
 * OnInitDialog copies them into the worker; m_nTotalShown must be set before the first BeginStep
 * or EndStep.
 */
#include "app/widgets/CDlgProgress.h"

#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"
#include "platform/widgets/PlainText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

// The timer period; a queued update reaches the controls roughly this long after it was posted, at
// the latest.
constexpr int kDeliverMs = 10;

} // namespace

// The constructing thread becomes the user-interface thread that OnUiThread and the asserts
// compare against. The timer starts here, so queued calls are delivered even before exec().
CDlgProgress::CDlgProgress(QWidget* parent) : QDialog(parent), m_uiThread(std::this_thread::get_id()) {
    m_pump = new QTimer(this);
    m_pump->setInterval(kDeliverMs);
    connect(m_pump, &QTimer::timeout, this, &CDlgProgress::DeliverPosted);
    m_pump->start();
    setWindowTitle(LoadString(IDS_PROGRESS_TITLE));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_line1 = platform::NewPlainLabel({}, this);
    m_line2 = platform::NewPlainLabel({}, this);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(LoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgProgress::OnCancel);
    auto* form = new QFormLayout;
    form->addRow(LoadString(IDS_PROGRESS_NOW), m_line1);
    form->addRow(LoadString(IDS_PROGRESS_SO_FAR), m_line2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

CDlgProgress::~CDlgProgress() {
    // The worker finishes its current step (a waiting step is released) before anything goes.
    StopWorker();
    if (m_pWorker)
        m_pWorker->Join();
}

int CDlgProgress::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlgProgress::OnInitDialog() {
    {
        const std::lock_guard lock(m_stepLock);
        // Clears any step answer left over from an earlier run, so it cannot release a new wait.
        m_nDoneStep = -1;
    }
    // A second exec() keeps the worker it already has and starts no new one.
    if (m_pWorker)
        return;
    m_pWorker = std::make_unique<CProgressThread>();
    m_pWorker->m_callback = m_callback;
    m_pWorker->m_userData = m_userData;
    m_pWorker->m_nSteps = m_nSteps;
    // A worker that cannot start leaves the dialog open; Cancel still ends it.
    m_pWorker->Start();
}

void CDlgProgress::Post(std::function<void()> fn) {
    const std::lock_guard lock(m_postLock);
    m_posted.push_back(std::move(fn));
}

void CDlgProgress::OnUiThread(std::function<void()> fn) {
    if (std::this_thread::get_id() == m_uiThread)
        fn();
    else
        Post(std::move(fn));
}

void CDlgProgress::DeliverPosted() {
    Q_ASSERT(std::this_thread::get_id() == m_uiThread);
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(m_postLock);
        // The swap happens under the lock and the calls run outside it, so the worker can keep
        // posting while they run without waiting for them.
        calls.swap(m_posted);
    }
    for (const std::function<void()>& call : calls)
        call();
}

void CDlgProgress::SetPos(int percent) {
    OnUiThread([this, percent] {
        Q_ASSERT(std::this_thread::get_id() == m_uiThread);
        m_progress->setValue(percent);
    });
}

void CDlgProgress::SetStatusText(const QString& text, bool secondLine) {
    OnUiThread([this, text, secondLine] {
        Q_ASSERT(std::this_thread::get_id() == m_uiThread);
        (secondLine ? m_line2 : m_line1)->setText(text);
    });
}

void CDlgProgress::StopWorker() {
    // The flag is set before waiters are woken, so their predicate sees the cancel.
    m_bCancelled.store(true);
    if (m_pWorker)
        m_pWorker->RequestStop();
    {
        const std::lock_guard lock(m_stepLock);
        m_nDoneStep = -1;
    }
    m_stepDone.notify_all();
}

void CDlgProgress::OnCancel() {
    Q_ASSERT(std::this_thread::get_id() == m_uiThread);
    StopWorker();
    done(IDCANCEL);
}

void CDlgProgress::reject() {
    OnCancel();
}

void CDlgProgress::Close() {
    StopWorker();
    OnUiThread([this] {
        Q_ASSERT(std::this_thread::get_id() == m_uiThread);
        // done() runs on the user-interface thread, after the worker has already been asked to
        // stop.
        done(0);
    });
}

void CDlgProgress::BeginStep(const QString& itemName) {
    if (IsCancelled())
        return;
    const int processed = m_nProcessed.load();
    const int total = m_nTotalShown;
    // Example: 3 processed of 8 shown gives 3 * 100 / 8 = 37. Widening to long long keeps
    // processed * 100 from overflowing int, and a total of 0 shows 0.
    SetPos(total > 0 ? static_cast<int>(static_cast<long long>(processed) * 100 / total) : 0);
    SetStatusText(itemName, false);
    SetStatusText(
        FormatText(LoadString(IDS_PROGRESS_COUNT), {QString::number(processed), QString::number(total)}),
        true);
}

void CDlgProgress::StepDone(int32_t step) {
    {
        const std::lock_guard lock(m_stepLock);
        m_nDoneStep = step;
    }
    m_stepDone.notify_all();
}

bool CDlgProgress::RunStepOnUiThread(int32_t step, std::function<void()> work, unsigned timeoutMs) {
    if (IsCancelled())
        return false;
    // The posted call reports its step even when it skips the work because of a cancel, so the
    // waiting worker is released either way.
    Post([this, step, work = std::move(work)] {
        if (!IsCancelled() && work)
            work();
        StepDone(step);
    });
    std::unique_lock lock(m_stepLock);
    // Only this step's own answer releases it: a late answer for an earlier step does not.
    return m_stepDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, step] {
        return m_nDoneStep == step || IsCancelled();
    }) && !IsCancelled();
}

void CDlgProgress::EndStep() {
    // fetch_add returns the old count, so adding 1 gives the count including this step. Close runs
    // only when that equals m_nTotalShown exactly, for example on the 5th EndStep of 5; a total of
    // 0 never closes.
    if (m_nProcessed.fetch_add(1) + 1 == m_nTotalShown)
        Close();
}

#include "moc_CDlgProgress.cpp"
