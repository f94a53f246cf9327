/*
 * Asks an overwrite question with five buttons, each ending the dialog with its id from a fixed
 * table. The table pairs each id with two label strings. Prepare, run by exec(), picks the Yes/No
 * labels in modes 2 and 3 and the delete caption in mode 3, so m_nMode and m_strText are set
 * before exec().
 */
#include "app/widgets/COverwriteDlg.h"

#include "app/widgets/DialogResults.h"
#include "app/shell/StringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ButtonText {
    int id;
    unsigned label;
    unsigned yesNoLabel;
};

// The table's order is the buttons' order from left to right, and entry i belongs to m_buttons[i];
// Button() relies on that pairing.
constexpr ButtonText kButtons[] = {
    {IDC_OVERWRITE, IDS_OVERWRITE_OVERWRITE, IDS_OVERWRITE_YES},
    {IDC_OVERWRITE_ALL, IDS_OVERWRITE_OVERWRITE_ALL, IDS_OVERWRITE_YES_ALL},
    {IDC_SKIP, IDS_OVERWRITE_SKIP, IDS_OVERWRITE_NO},
    {IDC_SKIP_ALL, IDS_OVERWRITE_SKIP_ALL, IDS_OVERWRITE_NO_ALL},
    {IDCANCEL, IDS_CANCEL, IDS_CANCEL},
};

} // namespace

COverwriteDlg::COverwriteDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadString(IDS_OVERWRITE_TITLE));
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new QPushButton(LoadString(kButtons[i].label), this);
        // Auto-default is off, so Enter presses only the first button, made default below, not
        // whichever button has focus.
        m_buttons[i]->setAutoDefault(false);
        const int id = kButtons[i].id;
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id] { done(id); });
        row->addWidget(m_buttons[i]);
    }
    m_buttons[0]->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(row);
}

void COverwriteDlg::Prepare() {
    m_label->setText(m_strText);
    const bool yesNo = m_nMode == 2 || m_nMode == 3;
    for (int i = 0; i < 5; ++i)
        m_buttons[i]->setText(LoadString(yesNo ? kButtons[i].yesNoLabel : kButtons[i].label));
    setWindowTitle(LoadString(m_nMode == 3 ? IDS_OVERWRITE_DELETE_TITLE : IDS_OVERWRITE_TITLE));
}

int COverwriteDlg::exec() {
    Prepare();
    return QDialog::exec();
}

void COverwriteDlg::reject() {
    done(IDCANCEL);
}

QPushButton* COverwriteDlg::Button(int id) const {
    for (int i = 0; i < 5; ++i)
        if (kButtons[i].id == id)
            return m_buttons[i];
    return nullptr;
}

#include "moc_COverwriteDlg.cpp"
