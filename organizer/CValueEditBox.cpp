#include "organizer/CValueEditBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

CValueEditBox::CValueEditBox(QWidget* parent, int itemIndex, std::function<void(int)> onDone)
    : QLineEdit(parent), m_nItem(itemIndex), m_onDone(std::move(onDone)) {
    setObjectName(QStringLiteral("CValueEditBox"));
    setFrame(true);
}

void CValueEditBox::keyPressEvent(QKeyEvent* e) {
    // Alt+character would reach the menus of the frame
    if ((e->modifiers() & Qt::AltModifier) && !e->text().isEmpty()) {
        e->accept();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape:
        m_bCancelled = true;
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        if (parentWidget())
            parentWidget()->setFocus();
        Finish();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void CValueEditBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // a context menu of the box itself takes the focus only for a while
    if (e->reason() != Qt::PopupFocusReason)
        Finish();
}

void CValueEditBox::Finish() {
    if (m_bDone)
        return;
    m_bDone = true;
    // the owner deletes the box: not inside its own event handler
    QTimer::singleShot(0, this, [this] {
        if (m_onDone)
            m_onDone(m_nItem);
    });
}

#include "moc_CValueEditBox.cpp"
