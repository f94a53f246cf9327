#pragma once

#include "annotation/GdiRecords.h"
#include "app/boxes/CAutoFont.h"

#include <QDialog>
#include <QString>

#include <functional>

class CSampleButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// "Plumavista Options": what opens at start, links, the GIF delay, the default fonts, backgrounds
// and transparency of tags and caption (all read from the settings when the dialog opens and
// written on OK), and the caller's grid, exchanged in memory (m_bShowGrid, m_nGridStep).
// OK checks every field before it writes anything; Cancel writes nothing.
class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionsDlg(QWidget* parent = nullptr);
    ~COptionsDlg() override;

    int exec() override;
    // Fills the controls from the members (exec runs it first).
    void OnInitDialog();
    void accept() override;

    // Handlers, as the controls run them.
    void OnStartMode(int mode);
    void OnBrowse();
    void OnReset();
    void OnCaptionFont();
    void OnTagFont();
    void OnGridStepChanged();
    void OnGridStepLeft();

    QString m_strFile;
    bool m_bHideLinks = false;
    bool m_bCheckVersion = false;
    int m_nGifDelay = 0;
    COLORREF m_crCaptionBack = 0xC8FFC8;
    COLORREF m_crTagBack = 0xAAFFFF;
    CAutoFont m_fontCaption{true};
    CAutoFont m_fontTag;
    int m_nStartMode = 0;
    CSampleButton* m_btnCaptionFont = nullptr;
    CSampleButton* m_btnTagFont = nullptr;
    bool m_bTransparentCaption = false;
    bool m_bTransparentTags = false;
    bool m_bShowGrid = false;
    QLineEdit* m_editGridStep = nullptr;
    QString m_strGridStep;
    bool m_bInitialised = false;
    int m_nGridStep = 0;

    QRadioButton* m_radio[3] = {};
    QLineEdit* m_editFile = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnReset = nullptr;
    QCheckBox* m_chkHideLinks = nullptr;
    QCheckBox* m_chkCheckVersion = nullptr;
    QLineEdit* m_editGifDelay = nullptr;
    QCheckBox* m_chkTransparentCaption = nullptr;
    QCheckBox* m_chkTransparentTags = nullptr;
    QCheckBox* m_chkShowGrid = nullptr;

    // Pickers and the message; tests put their own in.
    std::function<bool(CAutoFont& font, QWidget* parent)> m_chooseFont;
    std::function<bool(COLORREF& color, QWidget* parent)> m_chooseColor;
    std::function<QString(QWidget* parent)> m_chooseFile;
    std::function<void(const QString& text)> m_showMessage;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void BuildControls();
    // False (with the message shown) when a field holds what cannot be stored.
    bool TakeControls();
    void FillControls();
    void EnableFileControls(bool enable);
    void OnSampleFont(CAutoFont& font, COLORREF& back, CSampleButton* sample);
    void SpinGridStep(int delta);
    void WriteSettings() const;
};

// The start picture that comes with the program: "start.jpg" beside the executable or in
// share/plumavista; the place beside the executable when neither holds it.
QString ShippedStartFile();

// Runs the options dialog modally (the application's options hook).
void RunOptionsDialog(QWidget* parent);

// A typed integer: optional sign and digits, nothing else; false when it is none or out of range.
bool ParseDialogInt(const QString& text, int& value);
