#pragma once

#include "browser_grab/GrabState.h"
#include "index/IndexRecords.h"

#include <QDialog>

#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// Dialog 209 "Select the album to grab the image to": the albums of the albums file as a tree (only
// those reachable from the top), the chosen album's note, OK once an album was picked. OK makes the
// picked album the grab's album.
class CSelectAlbumDlg : public QDialog {
    Q_OBJECT
public:
    CSelectAlbumDlg(GrabState& state, QWidget* parent = nullptr);

public slots:
    void accept() override;

private slots:
    void OnSelectionChanged();

private:
    void LoadAlbums();
    void FillTree();

    GrabState& m_state;
    QTreeWidget* m_tree = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_ok = nullptr;
    std::vector<AlbumFileRecord> m_albums;
    bool m_filled = false;
    std::int32_t m_pendingId = 0;
    std::string m_pendingName;
};
