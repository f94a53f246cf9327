#pragma once

#include <QFrame>
#include <QRect>
#include <QString>

class CCustomEditBox;
class CImageButton;
class CQuillonEditView;
class QCheckBox;
class QComboBox;
class QPushButton;

// The editor's find panel: a small overlay in the main window that finds text in the open
// picture's tags and caption. Modes: 0 the search row and the status line, 1 expanded with the
// options, 2 the search row only (a narrow window). Keeps ten searches in the settings group
// "Search" and its options in "EV_SEARCH_FLAGS".
class CEVFindDlg : public QFrame {
    Q_OBJECT
public:
    // Search flags.
    enum : unsigned { CaseSensitive = 1, Backward = 2, ShowRegion = 4, Cycle = 8, AsYouType = 0x10 };
    static constexpr int kHistorySize = 10;

    CEVFindDlg(CQuillonEditView* owner, QWidget* parent);
    ~CEVFindDlg() override;

    void SetPanelMode(int mode);
    int PanelMode() const { return m_nMode; }
    void SetCompact(bool compact) { m_bCompact = compact; }
    void SetFindNextMode(bool on);
    bool FindNextMode() const { return m_bFindNextMode; }
    void SetSearchText(const QString& text, bool force);
    QString GetSearchText() const { return m_strSearch; }
    void SetStatusText(const QString& text);
    QString StatusText() const { return m_strStatus; }
    // The status line shows the box text with the match highlighted.
    void ShowMatch(const QString& text, int start, int end);
    // The text cut to the status line's room around the match; start and end follow the cut.
    static QString AbbreviateStatus(QString text, int& start, int& end);
    void AddToHistory();
    void LoadSaveHistory(bool save);
    QStringList History() const;
    int GetClientHeight() const { return height(); }
    unsigned Flags() const { return m_dwFlags; }

    // The Find button (or Enter in the text).
    void OnFind();
    void FindNextStep(bool backward);
    // An options box was clicked (1115 to 1119).
    void OnOptionClicked(int control);
    void OnSaveOptions();
    void OnBack();
    void OnToggleOptions();
    void OnTextEdited(const QString& text);

    QComboBox* Combo() const { return m_combo; }
    CImageButton* FindButton() const { return m_find; }
    CImageButton* OptionsButton() const { return m_options; }
    QPushButton* SaveButton() const { return m_save; }
    QCheckBox* OptionBox(int control) const;
    CCustomEditBox* StatusLine() const { return m_status; }

    bool m_bVisible = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ReadControls();
    // Lays the shown options and the Save button out in the given number of columns.
    void ArrangeOptions(int columns);
    void UpdateControls();
    void SetFindButtonMode(bool next);
    void ResetStatus();

    CQuillonEditView* m_pOwner = nullptr;
    CCustomEditBox* m_status = nullptr;
    QComboBox* m_combo = nullptr;
    CImageButton* m_find = nullptr;
    CImageButton* m_options = nullptr;
    CImageButton* m_back = nullptr;
    QPushButton* m_save = nullptr;
    QCheckBox* m_checks[5] = {};
    QWidget* m_optionsRow = nullptr;
    // Where the panel stood before its options opened; invalid while they are closed.
    QRect m_rcBeforeOptions;
    QString m_strStatus;
    QString m_strSearch;
    bool m_bCompact = false;
    bool m_bHistoryChanged = false;
    bool m_bTextChanged = false;
    bool m_bFindNextMode = false;
    unsigned m_dwFlags = 8;
    int m_nMode = 1;
};
