/*
 * Builds the view's search bar: an editable history combo, a Find button, and an Options button
 * that expands a scrollable box of six flag check boxes and a Save button. The text lives in
 * m_strSearch and the flags in m_nFlags; ReadControls copies the widgets into them, and
 * UpdateControls copies them back under m_bUpdating so the combo's change signal is ignored. In
 * as-you-type mode each edit starts a search through the owner view and Find is disabled;
 * otherwise Find starts or finishes a search. Status mode swaps the combo and Find for a read-only
 * text and a thumbnail, and the Options button then acts as stop.
 */
#include "organizer/COVFindDlg.h"

#include "organizer/CBrowserView2.h"

#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CImageButton.h"
#include "app/widgets/CSampleButton2.h"
#include "index/CFilesDB.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kHistoryGroup = "Search";
const char* const kHistoryPrefix = "OV_SEARCH_";

// The boxes in the order of their ids 1115 to 1120, with their bits and texts.
struct CheckDef {
    int bit;
    unsigned text;
};
// Index i here is also the index into m_pChecks and the box's row in the options grid.
constexpr CheckDef kChecks[6] = {{COVFindDlg::kCurrentFolder, IDS_OVF_CURRENT_FOLDER},
                                 {COVFindDlg::kTags, IDS_OVF_IN_TAGS},
                                 {COVFindDlg::kFileNames, IDS_OVF_IN_FILENAMES},
                                 {COVFindDlg::kAsYouType, IDS_OVF_AS_YOU_TYPE},
                                 {COVFindDlg::kComments, IDS_OVF_IN_COMMENTS},
                                 {COVFindDlg::kSource, IDS_OVF_IN_SOURCE}};

std::string HistoryName(int i) {
    return std::string(kHistoryPrefix) + "Value" + std::to_string(i);
}

} // namespace

COVFindDlg::COVFindDlg(CBrowserView2* owner, QWidget* parent) : QFrame(parent), m_pOwner(owner) {
    setObjectName(QStringLiteral("COVFindDlg"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    auto* row = new QHBoxLayout;
    m_pCombo = new QComboBox(this);
    m_pCombo->setEditable(true);
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setMinimumWidth(180);
    m_pCombo->setToolTip(LoadString(IDS_OVF_SEARCH_HISTORY));
    // The filter lets eventFilter handle Return, Enter and Escape typed in the combo's text field.
    m_pCombo->lineEdit()->installEventFilter(this);
    m_pStatus = new QLineEdit(this);
    m_pStatus->setMinimumWidth(150);
    m_pThumb = new CSampleButton2(this);
    m_pThumb->setFixedSize(22, 22);
    m_pThumb->setToolTip(LoadString(IDS_OVF_THUMBNAIL));
    m_pFind = new CImageButton(this);
    m_pFind->setAccessibleName(LoadString(IDS_OVF_FIND));
    m_pOptions = new CImageButton(this);
    row->addWidget(m_pThumb);
    row->addWidget(m_pStatus, 1);
    row->addWidget(m_pCombo, 1);
    row->addWidget(m_pFind);
    row->addWidget(m_pOptions);
    outer->addLayout(row);
    m_pOptionsBox = new QWidget(this);
    auto* grid = new QGridLayout(m_pOptionsBox);
    grid->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < 6; ++i) {
        m_pChecks[i] = new QCheckBox(LoadString(kChecks[i].text), m_pOptionsBox);
        grid->addWidget(m_pChecks[i], i, 0, 1, 2);
        const int bit = kChecks[i].bit;
        // Each box passes its own bit, so OnCheck knows which one changed.
        connect(m_pChecks[i], &QCheckBox::clicked, this, [this, bit](bool on) { OnCheck(bit, on); });
    }
    m_pCollapse = new CImageButton(m_pOptionsBox);
    m_pCollapse->setAccessibleName(QStringLiteral("<"));
    m_pCollapse->hide();
    m_pSave = new QPushButton(LoadString(IDS_OVF_SAVE), m_pOptionsBox);
    grid->addWidget(m_pSave, 6, 1, Qt::AlignRight);
    // in a view too small for the options they scroll
    m_pOptionsScroll = new QScrollArea(this);
    m_pOptionsScroll->setFrameShape(QFrame::NoFrame);
    m_pOptionsScroll->setWidgetResizable(true);
    m_pOptionsScroll->setWidget(m_pOptionsBox);
    outer->addWidget(m_pOptionsScroll);
    connect(m_pFind, &QAbstractButton::clicked, this, &COVFindDlg::OnFind);
    connect(m_pOptions, &QAbstractButton::clicked, this, &COVFindDlg::OnOptionsButton);
    connect(m_pCollapse, &QAbstractButton::clicked, this, [this] { ShowOptions(false); });
    connect(m_pSave, &QPushButton::clicked, this, &COVFindDlg::OnSave);
    connect(m_pCombo, &QComboBox::editTextChanged, this, &COVFindDlg::OnEditChange);
    connect(m_pCombo, &QComboBox::activated, this, [this] { OnHistoryPicked(); });

    // initialisation: bitmaps, the collapsed state, the options, the history
    m_pFind->SetBitmaps(338, 360);
    m_pFind->setToolTip(LoadString(IDS_OVF_FIND_IMAGES));
    m_pOptions->SetBitmaps(353, 0);
    m_pOptions->setToolTip(LoadString(IDS_OVF_SEARCH_OPTIONS));
    ShowOptions(false);
    // Flags come from settings, defaulting to kDefaultFlags; UpdateControls checks the boxes to
    // match, and m_bInitialised is set only afterwards so OnEditChange drops edits made during
    // construction.
    m_nFlags = ReadSettingDwordDefault("OV_SEARCH_FLAGS", kDefaultFlags);
    UpdateControls();
    m_bInitialised = true;
    // As-you-type mode searches on each edit, so Find starts disabled.
    if (m_nFlags & kAsYouType)
        m_pFind->setEnabled(false);
    m_pStatus->hide();
    m_pThumb->hide();
    LoadHistory();
}

// History is written back only when m_bHistoryChanged, which OnFind sets.
COVFindDlg::~COVFindDlg() {
    if (m_bHistoryChanged)
        SaveHistory();
}

// Setting a bit just adds it. Clearing a field bit when no other field bit remains turns on a
// fallback, file names when tags were cleared and tags for any other field, so clearing a field
// never leaves none. Example: with only kTags set, unchecking it gives kFileNames.
int COVFindDlg::FlagsAfterCheck(int flags, int bit, bool on) {
    if (on)
        return flags | bit;
    flags &= ~bit;
    const int fields = kFileNames | kTags | kComments | kSource;
    if ((bit & fields) && !(flags & fields))
        flags |= bit == kTags ? kFileNames : kTags;
    return flags;
}

// Texts of 32 characters or more become two dots plus their last 28 characters, 30 in all, so the
// end of a long path stays visible.
QString COVFindDlg::StatusShown(const QString& text) {
    if (text.size() < 32)
        return text;
    return QStringLiteral("..") + text.right(28);
}

// Returns null for a bit that has no box in kChecks.
QCheckBox* COVFindDlg::CheckBox(int bit) const {
    for (int i = 0; i < 6; ++i)
        if (kChecks[i].bit == bit)
            return m_pChecks[i];
    return nullptr;
}

QStringList COVFindDlg::History() const {
    QStringList entries;
    for (int i = 0; i < m_pCombo->count(); ++i)
        entries << m_pCombo->itemText(i);
    return entries;
}

// Each box sets or clears its own bit; bits without a box are kept.
void COVFindDlg::ReadControls() {
    m_strSearch = m_pCombo->currentText();
    for (int i = 0; i < 6; ++i)
        m_nFlags = m_pChecks[i]->isChecked() ? (m_nFlags | kChecks[i].bit) : (m_nFlags & ~kChecks[i].bit);
}

// m_bUpdating makes OnEditChange ignore the change signals these setters fire, and setEditText is
// skipped when the text already matches.
void COVFindDlg::UpdateControls() {
    m_bUpdating = true;
    if (m_pCombo->currentText() != m_strSearch)
        m_pCombo->setEditText(m_strSearch);
    for (int i = 0; i < 6; ++i)
        m_pChecks[i]->setChecked((m_nFlags & kChecks[i].bit) != 0);
    m_bUpdating = false;
}

// ---- the interface of the view ----

void COVFindDlg::SetSearchText(const QString& text, bool force) {
    // A new text replaces the current one only when the current one is empty or force is set; the
    // same text changes nothing.
    if (text == m_strSearch || (!m_strSearch.isEmpty() && !force))
        return;
    m_strSearch = text;
    UpdateControls();
}

QString COVFindDlg::GetSearchText() const {
    // While the status is shown, no search text is reported.
    return m_bStatus ? QString() : m_strSearch;
}

// After showing or hiding the options, the bar is resized: the width never drops below the current
// width, the height follows the size hint, and ResizedRect keeps the bar inside the parent. If the
// parent is too short, the options scroll and the width grows by the scroll bar's width. The
// Options picture follows status mode first, then the expanded state.
void COVFindDlg::ShowOptions(bool expand) {
    if (expand == m_bExpanded)
        return;
    m_bExpanded = expand;
    m_pOptionsScroll->setVisible(expand);
    m_pOptions->SetBitmaps(m_bStatus ? 362 : (expand ? 358 : 353), 0);
    setFrameShape(expand ? QFrame::NoFrame : QFrame::Box);
    const QRect before = geometry();
    adjustSize();
    QSize wanted(std::max(before.width(), sizeHint().width()), sizeHint().height());
    const QRect area = parentWidget() ? parentWidget()->rect() : QRect();
    QRect rect = ResizedRect(before, wanted, area);
    if (rect.height() < wanted.height()) {
        // the options scroll: their scroll bar comes beside them
        wanted.rwidth() += m_pOptionsScroll->verticalScrollBar()->sizeHint().width();
        rect = ResizedRect(before, wanted, area);
    }
    setGeometry(rect);
}

// Without an area the rectangle is returned unclamped; otherwise its size is first cut to the
// area, then it is moved inside. Example: a bar with right edge 499 and top 10, wanted 300x200, in
// a 600x150 area at the origin starts at (200,10), is cut to 300x150 and moved to top 0.
QRect COVFindDlg::ResizedRect(const QRect& bar, const QSize& wanted, const QRect& area) {
    // the view places the bar by its top right corner: it grows to the left and down from there
    QRect rect(QPoint(bar.right() + 1 - wanted.width(), bar.top()), wanted);
    if (area.isEmpty())
        return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

void COVFindDlg::EnableFind(bool on) {
    // Find stays disabled in as-you-type mode, whatever on says.
    m_pFind->setEnabled(on && !(m_nFlags & kAsYouType));
}

void COVFindDlg::SetSearching(bool on) {
    // Ignored in status and as-you-type modes and when nothing changes. While searching, Find
    // shows the stop picture and tooltip, and OnFind then finishes the search.
    if (m_bStatus || (m_nFlags & kAsYouType) || on == m_bSearching)
        return;
    m_bSearching = on;
    m_pFind->SetBitmaps(on ? 335 : 338, on ? 0 : 360);
    m_pFind->setToolTip(LoadString(on ? IDS_OVF_STOP : IDS_OVF_FIND_IMAGES));
    m_pFind->update();
}

void COVFindDlg::ShowStatus(bool on, const QString& text) {
    // The options are collapsed first; status mode hides the combo and Find and shows the
    // read-only text and thumbnail, whose id is reset to 0. An empty text leaves the previous
    // status text in place.
    if (on == m_bStatus)
        return;
    ShowOptions(false);
    m_bStatus = on;
    m_pFind->setVisible(!on);
    m_pCombo->setVisible(!on);
    m_pThumb->setVisible(on);
    m_pStatus->setVisible(on);
    if (on) {
        m_pThumb->m_nThumbId = 0;
        m_pStatus->setReadOnly(true);
        if (!text.isEmpty())
            m_pStatus->setText(StatusShown(text));
        m_pOptions->SetBitmaps(362, 0);
        m_pOptions->setToolTip(LoadString(IDS_OVF_STOP));
    } else {
        m_pStatus->clear();
        m_pStatus->setReadOnly(false);
        m_pOptions->SetBitmaps(m_bExpanded ? 358 : 353, 0);
        m_pFind->setToolTip(LoadString(IDS_OVF_FIND_IMAGES));
        m_pOptions->setToolTip(LoadString(IDS_OVF_SEARCH_OPTIONS));
    }
    update();
}

void COVFindDlg::ShowProgress(int imageId, const QString& text) {
    // Ignored outside status mode; a negative image id keeps the current thumbnail.
    if (!m_bStatus)
        return;
    m_pStatus->setText(StatusShown(text));
    if (imageId >= 0) {
        m_pThumb->m_nThumbId = imageId;
        m_pThumb->update();
    }
}

// ---- actions ----

void COVFindDlg::OnFind() {
    if (!m_pOwner)
        return;
    ReadControls();
    // While a search runs, the same button finishes it; otherwise the text goes into the history,
    // which is marked for saving, and a search starts with the current flags.
    if (m_bSearching) {
        m_pOwner->FinishSearch();
        return;
    }
    m_bHistoryChanged = true;
    AddToHistory();
    m_pOwner->StartSearch(0, m_strSearch, m_nFlags);
}

void COVFindDlg::OnOptionsButton() {
    // In status mode the button acts as stop: it leaves status mode and stops a running folder add
    // in the files database; otherwise it toggles the options.
    if (m_bStatus) {
        ShowStatus(false);
        if (m_pOwner && GetFilesDB().IsAddFolderRunning())
            GetFilesDB().StopAddFolder();
        return;
    }
    ShowOptions(!m_bExpanded);
}

void COVFindDlg::OnSave() {
    ReadControls();
    // The saved flags become the defaults the constructor reads next time.
    WriteSettingDword("OV_SEARCH_FLAGS", DWORD(m_nFlags));
    ShowOptions(false);
}

void COVFindDlg::OnCheck(int bit, bool on) {
    ReadControls();
    // The changed bit is cleared before FlagsAfterCheck so its fallback sees the flags without it;
    // UpdateControls then shows any fallback box as checked.
    m_nFlags = FlagsAfterCheck(m_nFlags & ~bit, bit, on);
    if (bit == kAsYouType)
        m_pFind->setEnabled(!on);
    UpdateControls();
}

void COVFindDlg::OnEditChange(const QString& text) {
    // Outside as-you-type mode the text is only stored. In that mode, edits during construction,
    // without an owner or in status mode are dropped, and a search starts only when the text
    // really changed. Text of kTypedLimit characters or more is cut to kTypedLimit and written
    // back to the combo.
    if (m_bUpdating)
        return;
    if (!(m_nFlags & kAsYouType)) {
        m_strSearch = text;
        return;
    }
    if (!m_bInitialised || !m_pOwner || m_bStatus)
        return;
    const QString before = m_strSearch;
    ReadControls();
    if (m_strSearch == before)
        return;
    if (m_strSearch.size() >= kTypedLimit) {
        m_strSearch.truncate(kTypedLimit);
        UpdateControls();
    }
    m_pOwner->StartSearch(0, m_strSearch, m_nFlags);
}

void COVFindDlg::OnHistoryPicked() {
    // the text shown before the pick goes to the top, as the list had it
    AddToHistory();
    m_bUpdating = true;
    m_strSearch = m_pCombo->currentText();
    m_bUpdating = false;
}

void COVFindDlg::AddToHistory() {
    // Empty text is not stored, and text already at the top, matched regardless of case by
    // MatchFixedString, changes nothing. A lower match below kHistoryLimit is moved to the top; a
    // match at or beyond the limit stays where it is and a copy goes on top.
    if (m_strSearch.isEmpty())
        return;
    const int found = m_pCombo->findText(m_strSearch, Qt::MatchFixedString);
    if (found == 0)
        return;
    m_bUpdating = true;
    if (found >= 1 && found < kHistoryLimit)
        m_pCombo->removeItem(found);
    m_pCombo->insertItem(0, m_strSearch);
    m_bUpdating = false;
    UpdateControls();
}

void COVFindDlg::LoadHistory() {
    // At most kHistoryLimit entries are read and empty ones are skipped, all under m_bUpdating so
    // filling the combo starts no search.
    const int count = int(platform::RegReadDword(kHistoryGroup, std::string(kHistoryPrefix) + "Count", 0));
    m_bUpdating = true;
    for (int i = 0; i < std::min(count, kHistoryLimit); ++i) {
        const std::string value = platform::RegReadString(kHistoryGroup, HistoryName(i));
        if (!value.empty())
            m_pCombo->addItem(QString::fromStdString(value));
    }
    m_pCombo->setEditText(m_strSearch);
    m_bUpdating = false;
}

void COVFindDlg::SaveHistory() {
    // At most kHistoryLimit entries are written, with a count that matches them, and the changed
    // mark is then cleared.
    const int count = std::min(m_pCombo->count(), kHistoryLimit);
    platform::RegWriteDword(kHistoryGroup, std::string(kHistoryPrefix) + "Count", std::uint32_t(count));
    for (int i = 0; i < count; ++i)
        platform::RegWriteString(kHistoryGroup, HistoryName(i), m_pCombo->itemText(i).toStdString());
    m_bHistoryChanged = false;
}

// ---- keys ----

void COVFindDlg::keyPressEvent(QKeyEvent* e) {
    // Escape collapses the options; Return and Enter run OnFind except in status mode.
    if (e->key() == Qt::Key_Escape) {
        ShowOptions(false);
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !m_bStatus) {
        OnFind();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool COVFindDlg::eventFilter(QObject* watched, QEvent* e) {
    // Return, Enter and Escape typed in the combo's text field are consumed here, Return and Enter
    // even in status mode, where they do nothing.
    if (watched == m_pCombo->lineEdit() && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!m_bStatus)
                OnFind();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ShowOptions(false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

#include "moc_COVFindDlg.cpp"
