#pragma once

#include "browser_grab/GrabState.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// Dialog 101 "Grab Image to Plumavista": the picture's name, comments, the page it refers to and the
// album it goes to ("Select Album" opens the album picker). OK writes the fields back into the state.
class CGrabDlg : public QDialog {
    Q_OBJECT
public:
    CGrabDlg(GrabState& state, QWidget* parent = nullptr);

public slots:
    void accept() override;

private slots:
    void OnSelectAlbum();

private:
    GrabState& m_state;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_comments = nullptr;
    QLineEdit* m_refersTo = nullptr;
    QLineEdit* m_album = nullptr;
};
