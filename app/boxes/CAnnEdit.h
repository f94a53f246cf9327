#pragma once

#include <QPlainTextEdit>

class AnnotationOwner;

// The child text editor a box opens over itself while its text is typed in place. It passes its
// changes, Esc, focus loss and button-up on to the owner.
class CAnnEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    CAnnEdit(AnnotationOwner* pView, QWidget* parent);

    // Stops all notifications (the box calls it before it closes the editor).
    void Detach() { m_pView = nullptr; }
    // The text with CR LF line ends, as the note stores it.
    std::string StoredText() const;
    void SetStoredText(const std::string& text);
    // Left and right margins around the text.
    void SetMargins(int left, int right) { setViewportMargins(left, 0, right, 0); }

    AnnotationOwner* m_pView = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
