#pragma once

#include <QDialog>

class CScrollEdit;
class QLabel;

// Edits the note of an album (or, in template mode, of a tag template). The caller cuts the text to
// its first 126 characters before storing it.
class CDlgAlbumNote : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAlbumNote(QWidget* parent = nullptr, bool templateNote = false);

    void SetText(const QString& text);
    QString Text() const;
    CScrollEdit* Edit() const { return m_edit; }

private:
    CScrollEdit* m_edit = nullptr;
    QLabel* m_limit = nullptr;
};
