#pragma once

#include <QDialog>
#include <QString>

class CQuillonEditView;
class CSampleButton3;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "Tags presentation script": builds the open picture's presentation directly in the view's steps:
// tags go into steps, steps get seconds and names, move up and down, are saved with the picture's
// id and run. Close keeps what was already put into the view's script and drops only the
// uncommitted edits of the current step; Run (IDOK) commits them.
class CDlgScript : public QDialog {
    Q_OBJECT
public:
    CDlgScript(CQuillonEditView* view, QWidget* parent = nullptr);
    ~CDlgScript() override;

    int exec() override;
    // Fills the controls from the members (exec runs it first).
    void OnInitDialog();
    void accept() override;
    void reject() override;

    // Handlers, as the controls run them.
    void OnAllTagsSelChange();
    void OnStepTagsSelChange();
    void OnStepsSelChange();
    void OnAddTags();
    void OnRemoveTags();
    void OnNewStep();
    void OnDeleteStep();
    void OnClearScript();
    void OnSaveScript();
    void OnStepUp();
    void OnStepDown();
    void OnSecondsChange();
    void OnStepNameChange();

    bool m_bStepChanged = false;
    int m_nCurStep = 0;
    int m_nPictureId = 0;
    int m_cxPicture = 0;
    int m_cyPicture = 0;
    bool m_bRepeat = false;
    bool m_bInitialized = false;
    bool m_bInNameChange = false;
    QString m_strContent;
    QString m_strSeconds;
    QString m_strName;

    QListWidget* m_listAll = nullptr;      // "All tags:"
    QListWidget* m_listStepTags = nullptr; // "Tags to show at the current step:"
    QListWidget* m_listSteps = nullptr;    // "Steps:"
    QPushButton* m_btnAdd = nullptr;       // ">>"
    QPushButton* m_btnRemove = nullptr;    // "<<"
    QPushButton* m_btnNewStep = nullptr;
    QPushButton* m_btnDeleteStep = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnClear = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnDown = nullptr;
    QPushButton* m_btnRun = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLineEdit* m_editSeconds = nullptr;
    QToolButton* m_spinUp = nullptr;
    QToolButton* m_spinDown = nullptr;
    QLineEdit* m_editName = nullptr;
    QPlainTextEdit* m_editContent = nullptr;
    CSampleButton3* m_preview = nullptr;
    QCheckBox* m_chkRepeat = nullptr;
    QCheckBox* m_chkOneStep = nullptr;

private:
    void BuildControls();
    void TakeControls();
    void FillControls();
    void CommitCurrentStep();
    void ShowTagInPreview(int box, const QString& text);
    void BeginNewStepEntry(int place);
    int AppendStepFromFields(int number);
    void MoveStep(int direction);
    void StepSpin(int delta);
    void SetStepsSelection(int row);
    int EntryData(int row) const;
    void SetEntryData(int row, int data);
    int StepCount() const;
    bool IsStep(int data) const;
    QString TagLabel(int box) const;
    QString StepLabel(int place, int step) const;

    CQuillonEditView* m_pView = nullptr;
};

// "Tag #n: " and the box text cut to 30 characters, line breaks as spaces.
QString ScriptTagLabel(int box, const std::string& text);
// "Step n (name)", or "Step n" without a name.
QString ScriptStepLabel(int place, const QString& name);
// The leading digits of a typed number; a number too large for an int gives INT32_MAX, none 0.
int ParseTypedNumber(const QString& text);
