/*
 * Shows a Yes/No/Cancel question with a check box, and the caller reads the box's state back
 * afterwards. The constructor builds the controls once. exec() runs Prepare() first, which fills
 * the caption and text from m_nKind and sets the box from m_bDontShow, so the caller sets these
 * members before exec(). Yes, No and a click on the box itself copy the box into m_bDontShow.
 * Cancel, Escape and the close box end with IDCANCEL and do not copy it.
 */
#include "app/widgets/CDlgMessageBox.h"

#include "app/widgets/DialogResults.h"
#include "app/shell/StringTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgMessageBox::CDlgMessageBox(QWidget* parent) : QDialog(parent) {
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_check = new QCheckBox(LoadString(IDS_DONT_SHOW_AGAIN), this);
    m_yes = new QPushButton(LoadString(IDS_OVERWRITE_YES), this);
    m_no = new QPushButton(LoadString(IDS_OVERWRITE_NO), this);
    m_cancel = new QPushButton(LoadString(IDS_CANCEL), this);
    m_yes->setDefault(true);
    // A click on the box is recorded at once, so m_bDontShow follows the box even when the dialog
    // then ends through Cancel.
    connect(m_check, &QCheckBox::clicked, this, [this] { TakeControls(); });
    connect(m_yes, &QPushButton::clicked, this, [this] {
        TakeControls();
        done(IDOK);
    });
    connect(m_no, &QPushButton::clicked, this, [this] {
        TakeControls();
        done(IDNO_MESSAGEBOX);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_yes);
    row->addWidget(m_no);
    row->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_check);
    layout->addLayout(row);
}

void CDlgMessageBox::Prepare() {
    QString caption;
    // For any other kind, m_strText keeps what the caller put there and the caption stays empty.
    if (m_nKind == ZoomedImage) {
        caption = LoadString(IDS_ZOOMED_IMAGE_CAPTION);
        m_strText = LoadString(IDS_ZOOMED_IMAGE_TEXT);
    } else if (m_nKind == TagsOutsideMat) {
        caption = LoadString(IDS_TAGS_OUTSIDE_MAT_CAPTION);
        m_strText = LoadString(IDS_TAGS_OUTSIDE_MAT_TEXT);
    }
    setWindowTitle(caption);
    m_label->setText(m_strText);
    // Any nonzero m_bDontShow shows the box as ticked.
    m_check->setChecked(m_bDontShow != 0);
}

void CDlgMessageBox::TakeControls() {
    m_bDontShow = m_check->isChecked() ? 1 : 0;
}

int CDlgMessageBox::exec() {
    Prepare();
    return QDialog::exec();
}

void CDlgMessageBox::reject() {
    done(IDCANCEL);
}

QPushButton* CDlgMessageBox::Button(int result) const {
    switch (result) {
    case IDOK:
        return m_yes;
    case IDNO_MESSAGEBOX:
        return m_no;
    case IDCANCEL:
        return m_cancel;
    default:
        return nullptr;
    }
}

#include "moc_CDlgMessageBox.cpp"
