#pragma once

#include <QLineEdit>

#include <functional>

// The in-place edit box of the grid's rename: a line over a cell's label. Enter gives the focus back
// to the grid, Esc does the same and marks the edit cancelled; losing the focus for any reason ends
// the edit (onDone, once, with the item index).
class CValueEditBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kControlId = 111;

    CValueEditBox(QWidget* parent, int itemIndex, std::function<void(int itemIndex)> onDone);

    bool m_bCancelled = false;
    int m_nItem = -1;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Finish();
    std::function<void(int)> m_onDone;
    bool m_bDone = false;
};
