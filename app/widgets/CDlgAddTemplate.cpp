/*
 * Collects the name and note of a new tag template. Each edit of the name reads both fields and
 * enables OK only while the trimmed name has text. accept reads the fields once more and refuses a
 * blank name.
 */
#include "app/widgets/CDlgAddTemplate.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CScrollEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgAddTemplate::CDlgAddTemplate(QWidget* parent, const QString& proposedName) : QDialog(parent) {
    setObjectName(QStringLiteral("392"));
    setWindowTitle(LoadString(IDS_ADD_TEMPLATE_TITLE));
    m_editName = new CScrollEdit(this);
    m_editName->setObjectName(QStringLiteral("1145"));
    m_editName->SetText(proposedName);
    // The name box is fixed at three text lines tall.
    m_editName->setFixedHeight(m_editName->fontMetrics().height() * 3);
    m_editNote = new QPlainTextEdit(this);
    m_editNote->setObjectName(QStringLiteral("1033"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btnOk = buttons->button(QDialogButtonBox::Ok);
    m_btnOk->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_editName, &QPlainTextEdit::textChanged, this, &CDlgAddTemplate::OnNameChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LoadString(IDS_TPL_ADD_NAME), this));
    layout->addWidget(m_editName);
    layout->addWidget(new QLabel(LoadString(IDS_TPL_ADD_NOTE), this));
    layout->addWidget(m_editNote, 1);
    layout->addWidget(new QLabel(LoadString(IDS_TPL_ADD_LIMIT), this));
    layout->addWidget(buttons);
    resize(360, 260);
    // From here on OnNameChanged acts, once m_btnOk exists.
    m_bInitialized = true;
}

void CDlgAddTemplate::ReadFields() {
    m_strName = m_editName->toPlainText();
    m_strNote = m_editNote->toPlainText();
}

void CDlgAddTemplate::OnNameChanged() {
    if (!m_bInitialized)
        return;
    ReadFields();
    // A name of only spaces trims to empty and disables OK.
    m_btnOk->setEnabled(!m_strName.trimmed().isEmpty());
}

void CDlgAddTemplate::accept() {
    ReadFields();
    // OK starts enabled whatever the proposed name is, so this check also keeps the dialog open
    // for a blank or whitespace-only proposed name.
    if (m_strName.trimmed().isEmpty())
        return;
    QDialog::accept();
}

#include "moc_CDlgAddTemplate.cpp"
