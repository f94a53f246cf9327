/*
 * Dialog asking for the title and description of a new set. Its OK and Cancel buttons end it
 * through accept and reject. Only accept copies the two edits' texts into the public string
 * members before the dialog closes, so the caller reads them after an accepted exec.
 */
#include "publish/CNewSetDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNewSetDialog::CNewSetDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("208"));
    setWindowTitle(QStringLiteral("Create New Set"));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("1037"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("1058"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Title:"), m_title);
    form->addRow(QStringLiteral("Description:"), m_description);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewSetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewSetDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Cancel leaves the members as they were.
void CNewSetDialog::accept() {
    m_strTitle = m_title->text().toStdString();
    m_strDescription = m_description->toPlainText().toStdString();
    QDialog::accept();
}

#include "moc_CNewSetDialog.cpp"
