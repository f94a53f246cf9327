#pragma once

#include <QFrame>
#include <QRect>
#include <QString>

class CBrowserView2;
class CImageButton;
class CSampleButton2;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

// Organize mode's floating search bar: the search text with a history of at most ten texts, a
// Find button (Stop while a search runs) and an options button; expanded, six option check boxes
// and Save. During "Add to Index" it turns into a status line with the picture just indexed and a
// Stop button. Options live in "OV_SEARCH_FLAGS", the history in the "Search" group. UI thread only.
class COVFindDlg : public QFrame {
    Q_OBJECT
public:
    // Option bits.
    enum Option {
        kFileNames = 0x1,
        kTags = 0x2,
        kCurrentFolder = 0x4,
        kAsYouType = 0x8,
        kComments = 0x10,
        kSource = 0x20
    };
    static constexpr int kDefaultFlags = kFileNames | kTags | kComments;
    static constexpr int kHistoryLimit = 10;
    static constexpr int kTypedLimit = 31;

    explicit COVFindDlg(CBrowserView2* owner, QWidget* parent = nullptr);
    ~COVFindDlg() override; // saves the history when it changed

    // The flags after a field box was set or cleared: at least one of file names, tags, comments
    // and source stays set (clearing file names sets tags, tags sets file names, the others tags).
    static int FlagsAfterCheck(int flags, int bit, bool on);
    // A status text as shown: unchanged below 32 characters, else ".." and its last 28.
    static QString StatusShown(const QString& text);
    // Where the bar goes when it takes the size wanted: its top right corner stays, and the whole
    // bar is kept inside area (an empty area keeps nothing), cut to area's size when larger.
    static QRect ResizedRect(const QRect& bar, const QSize& wanted, const QRect& area);

    void SetSearchText(const QString& text, bool force);
    QString GetSearchText() const;
    void ShowOptions(bool expand);
    void EnableFind(bool on);
    void SetSearching(bool on);
    void ShowStatus(bool on, const QString& text = {});
    void ShowProgress(int imageId, const QString& text);

    int Flags() const { return m_nFlags; }
    bool IsSearching() const { return m_bSearching; }
    bool IsExpanded() const { return m_bExpanded; }
    bool IsStatusMode() const { return m_bStatus; }
    QStringList History() const;

    // ---- the controls' actions ----
    void OnFind();
    void OnOptionsButton();
    void OnSave();
    void OnCheck(int bit, bool on);
    void OnEditChange(const QString& text);
    void OnHistoryPicked();
    void AddToHistory();

    // ---- controls, for the view and the tests ----
    QComboBox* Combo() const { return m_pCombo; }
    CImageButton* FindButton() const { return m_pFind; }
    CImageButton* OptionsButton() const { return m_pOptions; }
    QCheckBox* CheckBox(int bit) const;
    QLineEdit* StatusEdit() const { return m_pStatus; }
    CSampleButton2* ThumbButton() const { return m_pThumb; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ReadControls();
    void UpdateControls();
    void LoadHistory();
    void SaveHistory();

    CBrowserView2* m_pOwner;
    QLineEdit* m_pStatus = nullptr;
    QString m_strSearch;
    QComboBox* m_pCombo = nullptr;
    CImageButton* m_pFind = nullptr;
    CImageButton* m_pOptions = nullptr;
    CImageButton* m_pCollapse = nullptr;
    QPushButton* m_pSave = nullptr;
    CSampleButton2* m_pThumb = nullptr;
    QWidget* m_pOptionsBox = nullptr;
    QScrollArea* m_pOptionsScroll = nullptr;
    QCheckBox* m_pChecks[6] = {};
    bool m_bInitialised = false;
    bool m_bExpanded = true;
    bool m_bStatus = false;
    bool m_bSearching = false;
    bool m_bHistoryChanged = false;
    bool m_bUpdating = false;
    int m_nFlags = kDefaultFlags;
};
