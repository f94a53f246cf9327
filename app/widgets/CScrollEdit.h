#pragma once

#include <QPlainTextEdit>

// A multi-line edit whose scroll bars appear only when its text needs them.
class CScrollEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CScrollEdit(QWidget* parent = nullptr);

    void UpdateScrollBars(const QString& text);
    void UpdateScrollBar() { UpdateScrollBars(toPlainText()); }
    void SetText(const QString& text);

    bool IsChanged() const { return m_bChanged != 0; }
    bool HorizontalBarShown() const { return m_bHorzShown != 0; }
    bool VerticalBarShown() const { return m_bVertShown != 0; }
    // How often a bar was shown or hidden (each is only switched when its need changes).
    int ScrollBarSwitches() const { return m_nSwitches; }

private:
    void ShowBar(Qt::Orientation orientation, bool show);

    uint32_t m_bChanged = 0;
    uint32_t m_bHorzShown = 1;
    uint32_t m_bVertShown = 1;
    int m_nSwitches = 0;
};
