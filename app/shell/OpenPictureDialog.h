#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

// File > Open: the folders and JPEG files (.jpg, .jpeg, .jpe) of one folder, read through their bytes,
// so that a name that is not UTF-8 is listed and opened as it is (Qt's own file dialog leaves such
// names out). A folder is entered by opening it; ".." goes up. Lives on the user-interface thread.
class OpenPictureDialog : public QDialog {
    Q_OBJECT
public:
    // folder: where it starts; empty or unreadable: the working folder.
    explicit OpenPictureDialog(QWidget* parent, const QString& folder);

    // The folder listed, as PathText of its bytes.
    QString Folder() const { return m_folder; }
    // After Accepted: the picture chosen (PathText of its bytes).
    QString SelectedPath() const { return m_selected; }
    QListWidget* List() const { return m_list; }

    // Lists folder; false (the list as it was) when it cannot be read.
    bool ShowFolder(const QString& folder);

private:
    void OpenItem(QListWidgetItem* item);

    QLabel* m_folderLabel = nullptr;
    QListWidget* m_list = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QString m_folder;
    QString m_selected;
};
