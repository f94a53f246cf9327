#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// "Resize Image": the size and JPEG quality the picture is saved with. The caller sets the current
// size and the mat size, runs it, and on OK reads the new width, height and quality. Sizes are
// clamped to 1..32000; the quality is accepted from 1 to 100 only.
class CResizeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 32000;

    explicit CResizeDlg(QWidget* parent = nullptr);

    // Fills the controls from the members; runs each time the dialog shows.
    void OnInitDialog();
    void accept() override;

    // Control numbers of the edits whose text changes drive the sizes.
    enum Edit { WidthPixels = 1015, HeightPixels = 1017, WidthPercent = 1020, HeightPercent = 1022 };
    // A typed text in one of the four edits, as the user's change.
    void OnEditChanged(Edit edit, const QString& text);
    // By pixels (true) or by percentage.
    void SelectPixels(bool pixels);
    QLineEdit* EditControl(Edit edit) const;
    QLineEdit* QualityEdit() const { return m_quality; }
    QCheckBox* KeepAspectBox() const { return m_keep; }

    bool m_bKeepAspect = true;
    int m_nHeightPercent = 100;
    int m_nHeightPixels = 0;
    int m_nWidthPercent = 100;
    int m_nWidthPixels = 0;
    int m_nQuality = 90;
    QString m_strCurrentSize;
    QString m_strNewSize;
    QString m_strMatteSize;
    int m_nCurWidth = 0;
    int m_nCurHeight = 0;
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
    int m_nMatteWidth = 0;
    int m_nMatteHeight = 0;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void UpdateTexts();
    void WriteControls();

    QRadioButton* m_byPixels = nullptr;
    QRadioButton* m_byPercent = nullptr;
    QLineEdit* m_widthPixels = nullptr;
    QLineEdit* m_heightPixels = nullptr;
    QLineEdit* m_widthPercent = nullptr;
    QLineEdit* m_heightPercent = nullptr;
    QLineEdit* m_quality = nullptr;
    QCheckBox* m_keep = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_new = nullptr;
    QLabel* m_matte = nullptr;
    bool m_bWriting = false;
};
