#include "app/boxes/CAnnEdit.h"

#include "app/boxes/AnnotationOwner.h"

#include <QKeyEvent>

CAnnEdit::CAnnEdit(AnnotationOwner* pView, QWidget* parent) : QPlainTextEdit(parent), m_pView(pView) {
    setObjectName(QStringLiteral("CAnnEdit"));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_pView)
            m_pView->OnEditorTextChanged();
    });
}

std::string CAnnEdit::StoredText() const {
    QString text = toPlainText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toStdString();
}

void CAnnEdit::SetStoredText(const std::string& text) {
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(t);
}

void CAnnEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_pView) {
        m_pView->OnEditorEscape();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CAnnEdit::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    if (m_pView)
        m_pView->OnEditorFocusLost();
}

void CAnnEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (m_pView && parentWidget()) {
        const QPoint inView = viewport()->mapTo(parentWidget(), e->position().toPoint());
        m_pView->OnEditorButtonUp(e->modifiers(), inView);
    }
    QPlainTextEdit::mouseReleaseEvent(e);
}

#include "moc_CAnnEdit.cpp"
