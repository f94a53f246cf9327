#include "organizer/CDlgOvOptions.h"

#include "organizer/CBrowserView2.h"

#include "app/shell/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CDlgOvOptions::CDlgOvOptions(CBrowserView2* owner, QWidget* parent) : QDialog(parent), m_pOwner(owner) {
    setObjectName(QStringLiteral("332"));
    setWindowTitle(LoadString(IDS_OVO_TITLE));
    m_chkAutoAdd = new QCheckBox(LoadString(IDS_OVO_AUTO_ADD), this);
    m_chkAutoAdd->setObjectName(QStringLiteral("1115"));
    m_chkAutoAdd->setChecked(!owner || !(owner->OptionsFlags() & 1));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkAutoAdd);
    layout->addWidget(buttons);
}

bool CDlgOvOptions::AutoAdd() const {
    return m_chkAutoAdd->isChecked();
}

#include "moc_CDlgOvOptions.cpp"
