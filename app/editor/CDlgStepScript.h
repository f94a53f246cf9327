#pragma once

#include <QDialog>

class CQuillonEditView;
class QListWidget;
class QPushButton;

// "Add Tag to Step": the user picks a step of the view's script; OK stays disabled for a step that
// already shows the tag. After IDOK, m_nStep is the chosen step's index in the view's steps.
class CDlgStepScript : public QDialog {
    Q_OBJECT
public:
    CDlgStepScript(CQuillonEditView* view, QWidget* parent = nullptr);

    int exec() override;
    // Fills the controls from the members (exec runs it first).
    void OnInitDialog();
    void OnStepSelChange();

    int m_nStep = 0;
    int m_nTag = -1;
    bool m_bInitialized = false;
    QListWidget* m_listSteps = nullptr; // "Select the step:", sorted by text
    QListWidget* m_listTags = nullptr;  // "Tags in the step:", sorted by text
    QPushButton* m_btnOK = nullptr;

private:

    CQuillonEditView* m_pView = nullptr;
};
