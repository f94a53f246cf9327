#pragma once

#include <QDialog>
#include <QString>

class CScrollEdit;
class QLabel;

// "Edit Tag Content": one tag's text in a scrolling edit. Set m_strText, run it; after "Save" (IDOK)
// m_strText holds the edited text, after Cancel it is unchanged.
class CDlgTagText : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTagText(QWidget* parent = nullptr);

    // Fills the controls from the members; runs each time the dialog shows.
    void OnInitDialog();
    void accept() override;
    CScrollEdit* Edit() const { return m_edit; }

    // Flags of the layout shared with the comments dialog; always 0 here.
    int m_bFlag1 = 0;
    int m_bFlag2 = 0;
    QString m_strText;

protected:
    void showEvent(QShowEvent* e) override;

private:
    CScrollEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;
};
