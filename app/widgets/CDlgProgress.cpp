#include "app/widgets/CDlgProgress.h"

#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>

CDlgProgress::CDlgProgress(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadString(IDS_PROGRESS_TITLE));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_line1 = new QLabel(this);
    m_line2 = new QLabel(this);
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
        m_nDoneStep = -1;
    }
    if (m_pWorker)
        return;
    m_pWorker = std::make_unique<CProgressThread>();
    m_pWorker->m_callback = m_callback;
    m_pWorker->m_userData = m_userData;
    m_pWorker->m_nSteps = m_nSteps;
    // A worker that cannot start leaves the dialog open; Cancel still ends it.
    m_pWorker->Start();
}

void CDlgProgress::OnUiThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CDlgProgress::SetPos(int percent) {
    OnUiThread([this, percent] {
        Q_ASSERT(QThread::currentThread() == thread());
        m_progress->setValue(percent);
    });
}

void CDlgProgress::SetStatusText(const QString& text, bool secondLine) {
    OnUiThread([this, text, secondLine] {
        Q_ASSERT(QThread::currentThread() == thread());
        (secondLine ? m_line2 : m_line1)->setText(text);
    });
}

void CDlgProgress::StopWorker() {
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
    Q_ASSERT(QThread::currentThread() == thread());
    StopWorker();
    done(IDCANCEL);
}

void CDlgProgress::reject() {
    OnCancel();
}

void CDlgProgress::Close() {
    StopWorker();
    OnUiThread([this] {
        Q_ASSERT(QThread::currentThread() == thread());
        if (isVisible())
            done(0);
        else
            setResult(0);
    });
}

void CDlgProgress::BeginStep(const QString& itemName) {
    if (IsCancelled())
        return;
    const int processed = m_nProcessed.load();
    const int total = m_nTotalShown;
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
    QMetaObject::invokeMethod(
        this,
        [this, step, work = std::move(work)] {
            if (!IsCancelled() && work)
                work();
            StepDone(step);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_stepLock);
    // Only this step's own answer releases it: a late answer for an earlier step does not.
    return m_stepDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, step] {
        return m_nDoneStep == step || IsCancelled();
    }) && !IsCancelled();
}

void CDlgProgress::EndStep() {
    if (m_nProcessed.fetch_add(1) + 1 == m_nTotalShown)
        Close();
}
