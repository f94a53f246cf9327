#include "app/editor/CDlgTagText.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CScrollEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgTagText::CDlgTagText(QWidget* parent) : QDialog(parent) {
    m_label = new QLabel(this);
    m_edit = new CScrollEdit(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LoadString(IDS_COMMENT_SAVE), QDialogButtonBox::AcceptRole);
    buttons->addButton(LoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTagText::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTagText::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

void CDlgTagText::showEvent(QShowEvent* e) {
    OnInitDialog();
    QDialog::showEvent(e);
}

void CDlgTagText::OnInitDialog() {
    m_edit->SetText(m_strText);
    m_edit->UpdateScrollBar();
    setWindowTitle(LoadString(IDS_TAG_TEXT_TITLE));
    m_label->setText(LoadString(IDS_TAG_TEXT_LABEL));
}

void CDlgTagText::accept() {
    m_strText = m_edit->toPlainText();
    QDialog::accept();
}

#include "moc_CDlgTagText.cpp"
