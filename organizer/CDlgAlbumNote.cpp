#include "organizer/CDlgAlbumNote.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CScrollEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgAlbumNote::CDlgAlbumNote(QWidget* parent, bool templateNote) : QDialog(parent) {
    setObjectName(QStringLiteral("365"));
    setWindowTitle(LoadString(templateNote ? IDS_ALB_TEMPLATE_NOTE_TITLE : IDS_ALB_NOTE_TITLE));
    m_edit = new CScrollEdit(this);
    m_edit->setObjectName(QStringLiteral("1145"));
    m_limit = new QLabel(LoadString(IDS_ALB_TEMPLATE_NOTE_LIMIT), this);
    m_limit->setObjectName(QStringLiteral("1120"));
    m_limit->setVisible(templateNote);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_limit);
    layout->addWidget(m_edit, 1);
    layout->addWidget(buttons);
    resize(320, 180);
}

void CDlgAlbumNote::SetText(const QString& text) {
    m_edit->SetText(text);
}

QString CDlgAlbumNote::Text() const {
    return m_edit->toPlainText();
}

#include "moc_CDlgAlbumNote.cpp"
