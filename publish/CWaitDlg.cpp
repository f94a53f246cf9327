/*
 * Runs one query on a worker thread behind a modal dialog. Cancel only raises the wizard's cancel
 * flag, and the dialog closes when the thread reports through OnDone.
 */
#include "publish/CWaitDlg.h"

#include "publish/CFlickrWizard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The flags leave out the close button, so closing goes through Cancel or Escape, and both reach
// reject.
CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("213"));
    setModal(true);
    auto* text = new QLabel(QStringLiteral("Please wait..."), this);
    text->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CWaitDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

CWaitDlg::~CWaitDlg() {
    if (m_pWizard && m_thread.IsRunning())
        m_pWizard->CancelFlag() = true;
    m_thread.Kill();
    // The flag is cleared after Kill so later queries through the same wizard start uncancelled.
    if (m_pWizard)
        m_pWizard->CancelFlag() = false;
}

int CWaitDlg::exec() {
    m_thread.m_pOwner = this;
    m_cancelled = false;
    if (!m_thread.Start())
        return 0;
    return QDialog::exec();
}

void CWaitDlg::reject() {
    // Escape and Cancel end the query; the dialog itself closes when the thread has handed back.
    if (m_cancelled || !m_pWizard)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_pWizard->CancelFlag() = true;
}

void CWaitDlg::OnDone(int result) {
    m_thread.Join();
    if (m_pWizard)
        m_pWizard->CancelFlag() = false;
    // A cancelled query closes with 0 whatever the thread returned.
    done(m_cancelled ? 0 : result);
}

#include "moc_CWaitDlg.cpp"
