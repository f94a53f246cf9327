#include "app/widgets/CScrollEdit.h"

#include <QScrollBar>

CScrollEdit::CScrollEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        UpdateScrollBars(toPlainText());
        m_bChanged = 1;
    });
}

void CScrollEdit::ShowBar(Qt::Orientation orientation, bool show) {
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (orientation == Qt::Horizontal)
        setHorizontalScrollBarPolicy(policy);
    else
        setVerticalScrollBarPolicy(policy);
    ++m_nSwitches;
}

void CScrollEdit::UpdateScrollBars(const QString& text) {
    const QFontMetrics fm(font());
    const int clientWidth = viewport()->width();
    const int clientHeight = viewport()->height();
    const int lineHeight = fm.height();
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool horz = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty() && fm.horizontalAdvance(line) >= clientWidth) {
            horz = true;
            break;
        }
    }
    if (horz != (m_bHorzShown != 0)) {
        ShowBar(Qt::Horizontal, horz);
        m_bHorzShown = horz ? 1 : 0;
    }
    const bool vert = static_cast<long long>(lines.size()) * lineHeight >= clientHeight;
    if (vert != (m_bVertShown != 0)) {
        ShowBar(Qt::Vertical, vert);
        m_bVertShown = vert ? 1 : 0;
    }
}

void CScrollEdit::SetText(const QString& text) {
    UpdateScrollBars(text);
    setPlainText(text);
}

#include "moc_CScrollEdit.cpp"
