/*
 * Builds the grab dialog over a shared GrabState. Each text field starts from the state, and only
 * OK copies the fields back, cut to their byte limits. The album field is read-only: the album
 * picker writes the chosen album into the same state, and the field is then refreshed from it.
 * Cancel leaves the name, comments and refers-to texts in the state as they were.
 */
#include "browser_grab/CGrabDlg.h"

#include "browser_grab/CSelectAlbumDlg.h"
#include "browser_grab/GrabStrings.h"
#include "browser_grab/GrabTarget.h"
#include "index/DbDate.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds one label and edit pair on a grid row; the label is the edit's buddy, so its keyboard
// shortcut moves focus to the edit.
QLineEdit* AddField(QGridLayout* grid, int row, unsigned label, const char* id, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text));
    edit->setObjectName(id);
    auto* caption = new QLabel(GrabString(label));
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// Cuts on a UTF-8 character boundary, so a 300-byte entry comes back at most 255 bytes and never
// ends inside a character.
std::string FieldText(const QLineEdit* edit, size_t maxBytes) {
    return CutUtf8(edit->text().toStdString(), maxBytes);
}

} // namespace

CGrabDlg::CGrabDlg(GrabState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(GrabString(IDS_GRAB_DLG_TITLE));
    setObjectName("101");
    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);
    m_name = AddField(grid, 0, IDS_GRAB_NAME, "204", m_state.name);
    m_comments = AddField(grid, 1, IDS_GRAB_COMMENTS, "213", m_state.comments);
    m_refersTo = AddField(grid, 2, IDS_GRAB_REFERS_TO, "214", m_state.refersTo);
    m_album = AddField(grid, 3, IDS_GRAB_ALBUM, "215", m_state.albumName);
    m_album->setReadOnly(true);
    m_album->setMinimumWidth(285);
    auto* select = new QPushButton(GrabString(IDS_GRAB_SELECT_ALBUM));
    select->setObjectName("207");
    // Keeps Enter in a text field from opening the picker; OK is the default button instead.
    select->setAutoDefault(false);
    grid->addWidget(select, 3, 2);
    connect(select, &QPushButton::clicked, this, &CGrabDlg::OnSelectAlbum);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CGrabDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGrabDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    resize(495, 189);
    m_name->setFocus();
}

void CGrabDlg::OnSelectAlbum() {
    CSelectAlbumDlg picker(m_state, this);
    if (picker.exec() == QDialog::Accepted)
        m_album->setText(QString::fromStdString(m_state.albumName));
}

void CGrabDlg::accept() {
    // Only the name passes through SafeName, because it becomes part of the target file's name.
    m_state.name = GrabTarget::SafeName(FieldText(m_name, kGrabFieldMax));
    m_state.comments = FieldText(m_comments, kGrabFieldMax);
    m_state.refersTo = FieldText(m_refersTo, kGrabFieldMax);
    m_state.albumName = FieldText(m_album, kGrabAlbumNameMax);
    QDialog::accept();
}

#include "moc_CGrabDlg.cpp"
