/*
 * Builds a frameless, modeless window with a text line over a 0 to 100 progress bar. SetText and
 * SetPos change the widgets directly.
 */
#include "app/widgets/CProgressDlg.h"

#include "app/shell/StringTable.h"
#include "platform/widgets/PlainText.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(false);
    m_text = platform::NewPlainLabel(LoadString(IDS_PROGRESS_WAIT), this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    // The label starts empty; the wait text given at creation is cleared here.
    m_text->clear();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    setMinimumWidth(300);
}

void CProgressDlg::SetText(const QString& text) {
    m_text->setText(text);
}

void CProgressDlg::SetPos(int percent) {
    m_progress->setValue(percent);
}

#include "moc_CProgressDlg.cpp"
