#pragma once

#include <QColor>
#include <QLineEdit>

// The status line of the find panel: paints its text itself on the panel's background, in red while
// no match is marked, and takes no clicks or focus.
class CCustomEditBox : public QLineEdit {
    Q_OBJECT

public:
    explicit CCustomEditBox(QWidget* parent = nullptr);

    QColor m_crBack; // invalid until the first paint
    int32_t m_nMatchStart = -1;
    int32_t m_nMatchEnd = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The background of the find panel that goes with a highlight colour: the three known themes by
// their highlight, the button face for any other.
QColor GetThemeBackgroundColor(const QColor& highlight);
QColor GetThemeBackgroundColor();
