#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

class QLabel;

// The Properties box of a folder of the tree: its path, how many files and folders it holds, their
// total size and its date. Counting walks the folder on a worker thread (links are counted, never
// followed); the box shows the totals as they grow and stops the worker when it closes.
class CFolderPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    struct Totals {
        int64_t files = 0;
        int64_t folders = 0;
        int64_t bytes = 0;
        bool unreadable = false; // some folder could not be read
    };

    CFolderPropertiesDlg(const QString& folder, QWidget* parent = nullptr);
    ~CFolderPropertiesDlg() override;

    const QString& Folder() const { return m_folder; }
    const Totals& Counted() const { return m_totals; }
    bool IsCountingDone() const { return m_done; }
    QString ContentsText() const;
    QString SizeText() const;

private:
    void Count();
    void OnProgress(Totals totals, bool done);

    QString m_folder;
    Totals m_totals;
    bool m_done = false;
    QLabel* m_contents = nullptr;
    QLabel* m_size = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};
