#include "app/editor/CDlgStepScript.h"

#include "app/editor/CDlgScript.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/StringTable.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

CDlgStepScript::CDlgStepScript(CQuillonEditView* view, QWidget* parent) : QDialog(parent), m_pView(view) {
    setWindowTitle(LoadString(IDS_STEP_SCRIPT_TITLE));
    m_listSteps = new QListWidget(this);
    m_listSteps->setSortingEnabled(true);
    m_listTags = new QListWidget(this);
    m_listTags->setSortingEnabled(true);
    auto* buttons = new QDialogButtonBox(this);
    m_btnOK = buttons->addButton(LoadString(IDS_OK), QDialogButtonBox::AcceptRole);
    m_btnOK->setDefault(true);
    m_btnOK->setEnabled(false);
    buttons->addButton(LoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_listSteps, &QListWidget::itemSelectionChanged, this, &CDlgStepScript::OnStepSelChange);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadString(IDS_STEP_SCRIPT_SELECT), this), 0, 0);
    grid->addWidget(new QLabel(LoadString(IDS_STEP_SCRIPT_TAGS), this), 0, 1);
    grid->addWidget(m_listSteps, 1, 0);
    grid->addWidget(m_listTags, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
}

int CDlgStepScript::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlgStepScript::OnInitDialog() {
    if (!m_pView)
        return;
    const QSignalBlocker block(m_listSteps);
    const int count = static_cast<int>(m_pView->m_steps.size());
    for (int n = 0; n < count; ++n) {
        const int s = m_pView->FindStep(n);
        if (s < 0)
            continue;
        auto* item = new QListWidgetItem(
            ScriptStepLabel(n + 1, QString::fromStdString(m_pView->m_steps[static_cast<size_t>(s)].name)));
        item->setData(Qt::UserRole, s);
        m_listSteps->addItem(item);
    }
    m_bInitialized = true;
}

void CDlgStepScript::OnStepSelChange() {
    m_listTags->clear();
    const QList<QListWidgetItem*> selected = m_listSteps->selectedItems();
    if (selected.isEmpty() || !m_pView)
        return;
    m_nStep = selected.front()->data(Qt::UserRole).toInt();
    if (m_nStep < 0 || m_nStep >= static_cast<int>(m_pView->m_steps.size()))
        return;
    const std::vector<int32_t>& boxes = m_pView->m_steps[static_cast<size_t>(m_nStep)].boxes;
    m_btnOK->setEnabled(std::find(boxes.begin(), boxes.end(), m_nTag) == boxes.end());
    for (int32_t t : boxes)
        if (t >= 0 && t < m_pView->m_nBoxes && t < static_cast<int>(m_pView->m_boxes.size()))
            m_listTags->addItem(ScriptTagLabel(t, m_pView->m_boxes[static_cast<size_t>(t)].m_strText));
}

#include "moc_CDlgStepScript.cpp"
