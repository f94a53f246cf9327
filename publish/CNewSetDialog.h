#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPlainTextEdit;

// "Create New Set": the title and description of a set the next upload creates. After OK the two
// members hold the edits' texts; an empty title is accepted.
class CNewSetDialog : public QDialog {
    Q_OBJECT
public:
    explicit CNewSetDialog(QWidget* parent = nullptr);

    void accept() override;

    std::string m_strDescription;
    std::string m_strTitle;

private:
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
};
