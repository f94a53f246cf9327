#pragma once

#include <QDialog>
#include <QString>

class CScrollEdit;
class QPlainTextEdit;
class QPushButton;

// "Save tags as a Tag Template": the name and the note of a new tag template. OK is enabled only
// while the name is not empty. After IDOK m_strName and m_strNote hold the fields.
class CDlgAddTemplate : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAddTemplate(QWidget* parent = nullptr, const QString& proposedName = {});

    void accept() override;
    CScrollEdit* NameEdit() const { return m_editName; }
    QPlainTextEdit* NoteEdit() const { return m_editNote; }
    QPushButton* OkButton() const { return m_btnOk; }

    QString m_strName;
    QString m_strNote;

private:
    void OnNameChanged();
    void ReadFields();

    bool m_bInitialized = false;
    CScrollEdit* m_editName = nullptr;
    QPlainTextEdit* m_editNote = nullptr;
    QPushButton* m_btnOk = nullptr;
};
