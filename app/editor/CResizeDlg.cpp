/*
 * Runs the Resize Image dialog. Each show resets the new size to the caller's current size in
 * percent mode. Each keystroke in a size edit is parsed, mirrored to its partner when the aspect
 * is kept, turned into a new size clamped to 1..kMaxSide, and written back to every control. OK
 * checks the quality before the dialog closes.
 */
#include "app/editor/CResizeDlg.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The leading integer of a text, as typed: optional sign and digits, the rest ignored; beyond the
// int range it is clamped.
int LeadingInt(const QString& text) {
    // A lenient atoi: " -12abc" gives -12, an empty or non-numeric text gives 0, and only ASCII
    // digits count.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    // 64 bits let the check see the first value past INT_MAX before it wraps. "99999999999" stops
    // at 9999999999 and returns INT_MAX, or INT_MIN with a minus sign.
    std::int64_t value = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        value = value * 10 + (t[i].unicode() - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// a * b / c in 64 bits; 0 when c is 0.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    // The factors come from ints, so the product stays within 64 bits. The quotient truncates,
    // e.g. 801 * 50 / 100 = 400.
    return c == 0 ? 0 : a * b / c;
}

int ClampSide(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 1, CResizeDlg::kMaxSide));
}

int ClampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// The string-table text carries printf-style "%d x %d". It is rewritten to Qt's %1 and %2 before
// the numbers are filled in.
QString SizeText(int w, int h) {
    return LoadString(IDS_SIZE_PIXELS)
        .replace(QStringLiteral("%d x %d"), QStringLiteral("%1 x %2"))
        .arg(w)
        .arg(h);
}

} // namespace

CResizeDlg::CResizeDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadString(IDS_RESIZE_TITLE));
    m_byPixels = new QRadioButton(LoadString(IDS_RESIZE_BY_PIXELS), this);
    m_byPercent = new QRadioButton(LoadString(IDS_RESIZE_BY_PERCENT), this);
    m_widthPixels = new QLineEdit(this);
    m_heightPixels = new QLineEdit(this);
    m_widthPercent = new QLineEdit(this);
    m_heightPercent = new QLineEdit(this);
    m_quality = new QLineEdit(this);
    m_keep = new QCheckBox(LoadString(IDS_RESIZE_KEEP_ASPECT), this);
    m_current = new QLabel(this);
    m_new = new QLabel(this);
    m_matte = new QLabel(this);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_CURRENT), this), row, 0);
    grid->addWidget(m_current, row++, 1, 1, 3);
    grid->addWidget(m_byPercent, row++, 0, 1, 4);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_WIDTH), this), row, 0);
    grid->addWidget(m_widthPercent, row, 1);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_HEIGHT), this), row, 2);
    grid->addWidget(m_heightPercent, row++, 3);
    grid->addWidget(m_byPixels, row++, 0, 1, 4);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_WIDTH), this), row, 0);
    grid->addWidget(m_widthPixels, row, 1);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_HEIGHT), this), row, 2);
    grid->addWidget(m_heightPixels, row++, 3);
    grid->addWidget(m_keep, row++, 0, 1, 4);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_NEW), this), row, 0);
    grid->addWidget(m_new, row++, 1, 1, 3);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_MATTE), this), row, 0);
    grid->addWidget(m_matte, row++, 1, 1, 3);
    grid->addWidget(new QLabel(LoadString(IDS_RESIZE_QUALITY), this), row, 0, 1, 2);
    grid->addWidget(m_quality, row++, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CResizeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CResizeDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Only the pixels button is connected. The two radio buttons share a parent, so Qt makes them
    // exclusive, and switching between the modes toggles this one.
    connect(m_byPixels, &QRadioButton::toggled, this, [this](bool on) { SelectPixels(on); });
    for (Edit edit : {WidthPixels, HeightPixels, WidthPercent, HeightPercent})
        connect(EditControl(edit), &QLineEdit::textEdited, this,
                [this, edit](const QString& text) { OnEditChanged(edit, text); });
}

QLineEdit* CResizeDlg::EditControl(Edit edit) const {
    switch (edit) {
    case WidthPixels:
        return m_widthPixels;
    case HeightPixels:
        return m_heightPixels;
    case WidthPercent:
        return m_widthPercent;
    case HeightPercent:
        return m_heightPercent;
    }
    return nullptr;
}

void CResizeDlg::showEvent(QShowEvent* e) {
    OnInitDialog();
    QDialog::showEvent(e);
}

void CResizeDlg::OnInitDialog() {
    m_strCurrentSize = SizeText(m_nCurWidth, m_nCurHeight);
    m_nNewWidth = m_nCurWidth;
    m_nNewHeight = m_nCurHeight;
    // Must come before WriteControls, because it copies the new size into the pixel fields that
    // WriteControls puts in the edits.
    UpdateTexts();
    m_byPercent->setChecked(true);
    // Called directly because checking the percent button emits no toggled from the pixels button
    // while that one was unchecked, as on the first show.
    SelectPixels(false);
    WriteControls();
}

void CResizeDlg::SelectPixels(bool pixels) {
    m_widthPixels->setEnabled(pixels);
    m_heightPixels->setEnabled(pixels);
    m_widthPercent->setEnabled(!pixels);
    m_heightPercent->setEnabled(!pixels);
}

void CResizeDlg::UpdateTexts() {
    // The pixel edits always show the clamped new size, so a typed value outside 1..kMaxSide is
    // replaced by its clamped one.
    m_nWidthPixels = m_nNewWidth;
    m_nHeightPixels = m_nNewHeight;
    m_strNewSize = SizeText(m_nNewWidth, m_nNewHeight);
    m_strMatteSize = SizeText(m_nMatteWidth, m_nMatteHeight);
}

void CResizeDlg::WriteControls() {
    m_bWriting = true;
    m_keep->setChecked(m_bKeepAspect);
    m_heightPercent->setText(QString::number(m_nHeightPercent));
    m_heightPixels->setText(QString::number(m_nHeightPixels));
    m_widthPercent->setText(QString::number(m_nWidthPercent));
    m_widthPixels->setText(QString::number(m_nWidthPixels));
    m_quality->setText(QString::number(m_nQuality));
    m_current->setText(m_strCurrentSize);
    m_new->setText(m_strNewSize);
    m_matte->setText(m_strMatteSize);
    m_bWriting = false;
}

void CResizeDlg::OnEditChanged(Edit edit, const QString& text) {
    // setText does not emit textEdited, and this guard also drops any call made while
    // WriteControls fills the edits.
    if (m_bWriting)
        return;
    m_bKeepAspect = m_keep->isChecked();
    const std::int64_t v = LeadingInt(text);
    std::int64_t w = m_nNewWidth, h = m_nNewHeight;
    switch (edit) {
    // With a current size of 800 x 600 and the aspect kept, typing 50 sets both percentages to 50:
    // w = 800 * 50 / 100 = 400 and h = 50 * 600 / 100 = 300. Without the aspect kept, the height
    // percentage stays as it was.
    case WidthPercent:
        m_nWidthPercent = static_cast<int>(v);
        if (m_bKeepAspect)
            m_nHeightPercent = m_nWidthPercent;
        w = MulDiv(m_nCurWidth, m_nWidthPercent, 100);
        h = MulDiv(m_nHeightPercent, m_nCurHeight, 100);
        break;
    case HeightPercent:
        m_nHeightPercent = static_cast<int>(v);
        if (m_bKeepAspect)
            m_nWidthPercent = m_nHeightPercent;
        w = MulDiv(m_nCurWidth, m_nWidthPercent, 100);
        h = MulDiv(v, m_nCurHeight, 100);
        break;
    case WidthPixels:
        m_nWidthPixels = static_cast<int>(v);
        // With a current size of 800 x 600, typing 400 gives a height of 400 * 600 / 800 = 300. A
        // zero current width leaves the height as it was instead of taking MulDiv's 0.
        if (m_bKeepAspect && m_nCurWidth != 0)
            m_nHeightPixels = ClampInt(MulDiv(v, m_nCurHeight, m_nCurWidth));
        w = v;
        h = m_nHeightPixels;
        break;
    case HeightPixels:
        m_nHeightPixels = static_cast<int>(v);
        if (m_bKeepAspect && m_nCurHeight != 0)
            m_nWidthPixels = ClampInt(MulDiv(v, m_nCurWidth, m_nCurHeight));
        w = m_nWidthPixels;
        h = v;
        break;
    }
    m_nNewWidth = ClampSide(w);
    m_nNewHeight = ClampSide(h);
    UpdateTexts();
    WriteControls();
}

void CResizeDlg::accept() {
    bool ok = false;
    // Unlike the size edits, the whole text must parse: "90%" fails toInt and is refused, as is
    // any number outside 1..100.
    const int quality = m_quality->text().trimmed().toInt(&ok);
    if (!ok || quality < 1 || quality > 100) {
        // Returning without QDialog::accept keeps the dialog open with the bad text selected.
        ShowPrompt(this, LoadString(IDS_RESIZE_QUALITY_RANGE), windowTitle(), PromptButtons::Ok);
        m_quality->setFocus();
        m_quality->selectAll();
        return;
    }
    m_nQuality = quality;
    m_bKeepAspect = m_keep->isChecked();
    QDialog::accept();
}

#include "moc_CResizeDlg.cpp"
