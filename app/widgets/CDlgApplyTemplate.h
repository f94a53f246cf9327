#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class CSampleButton4;
class CScrollEdit;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Select the Tag Template to apply to selected images": the index's tag templates (all but
// "Default") as a tree, the selected one's note (editable, stored when another is selected or on OK)
// and a preview of its boxes. A template without tags cannot be chosen. Renaming an item renames the
// template in the index and tells m_onRenamed (the organizer's templates tree follows). After IDOK
// m_strChosenFile and m_bCombine hold the choice.
class CDlgApplyTemplate : public QDialog {
    Q_OBJECT
public:
    explicit CDlgApplyTemplate(QWidget* parent = nullptr, int preselectedId = 0);

    void accept() override;
    QTreeWidget* Tree() const { return m_tree; }
    CScrollEdit* NoteEdit() const { return m_editNote; }
    CSampleButton4* Preview() const { return m_preview; }
    QPushButton* OkButton() const { return m_btnOk; }
    QCheckBox* CombineBox() const { return m_chkCombine; }
    QTreeWidgetItem* FindItemById(int id) const;

    QString m_strRenamedName;
    QString m_strChosenFile;
    bool m_bCombine = false;
    int m_nSelectedTemplate = 0;
    // Told (new name, template id) after a rename; null when opened from the editor.
    std::function<void(const QString&, int)> m_onRenamed;

private:
    void Fill(int preselectedId);
    void OnSelect(QTreeWidgetItem* item);
    void OnItemRenamed(QTreeWidgetItem* item);
    void StoreEditedNote();

    QTreeWidget* m_tree = nullptr;
    CScrollEdit* m_editNote = nullptr;
    QString m_strNoteText;
    QPushButton* m_btnOk = nullptr;
    QCheckBox* m_chkCombine = nullptr;
    CSampleButton4* m_preview = nullptr;
    bool m_bFilled = false;
};
