#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QPlainTextEdit;

// "Image Properties": the file name, folder, file and picture size, the file's date and the date it
// entered the photo index, its sharing history and the albums that hold it. It only reads.
class COVProperties : public QDialog {
    Q_OBJECT
public:
    explicit COVProperties(QWidget* parent = nullptr);

    // "%d" up to 32768 bytes, else "%d Kb" (whole kilobytes).
    static QString SizeText(std::uint64_t bytes);
    // The history line's result text; empty for an unknown result.
    static QString ResultText(int result);

    // Fills the texts from the file and the index; exec() runs it first.
    void OnInitDialog();
    int exec() override;

    QString m_strFilePath; // set by the caller
    QString m_strFileName;
    QString m_strFolder;
    QString m_strFileSize;
    QString m_strImageSize;
    QString m_strHistory;
    QString m_strCreated;
    QString m_strIndexed;
    QString m_strAlbums;

private:
    void ShowTexts();

    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QLineEdit* m_pSize = nullptr;
    QLineEdit* m_pImageSize = nullptr;
    QLineEdit* m_pCreated = nullptr;
    QLineEdit* m_pIndexed = nullptr;
    QPlainTextEdit* m_pHistory = nullptr;
    QPlainTextEdit* m_pAlbums = nullptr;
    bool m_bInitialised = false;
};
