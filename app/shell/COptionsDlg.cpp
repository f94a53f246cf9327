/*
 * Edits startup behaviour, link hiding, a version-check flag, the GIF delay, default caption and
 * tag fonts with their backgrounds, and a grid step. The constructor reads the start file and
 * builds the widgets. Each exec() then runs OnInitDialog, which reads the other settings into
 * member fields, and FillControls, which copies those fields into the widgets. accept() reverses
 * the path: TakeControls copies the widgets back and may refuse, the grid step is clamped, and
 * WriteSettings stores the fields. The font, colour and file choosers and the message box are
 * std::function members set in the constructor, and every handler calls through them.
 */
#include "app/shell/COptionsDlg.h"

#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CCustomColorsDlg.h"
#include "app/widgets/CSampleButton.h"
#include "index/ShippedFiles.h"
#include "platform/widgets/PlainText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kGridMin = 10;
constexpr int kGridMax = 200;
constexpr int kGridTypedMax = 900;

// The leading digits as atoi reads them, saturated instead of overflowing.
int LeadingNumber(const QString& text) {
    // Reading stops at the first non-digit. For example, "  42abc" gives 42 and "abc" gives 0. A
    // long run such as "99999999999" stops growing at INT_MAX rather than wrapping.
    long long value = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = std::min<long long>(value * 10 + c.digitValue(), INT_MAX);
    }
    return static_cast<int>(value);
}

QString ChooseJpegFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), LoadString(IDS_OPTIONS_JPG_FILTER));
}

} // namespace

bool ParseDialogInt(const QString& text, int& value) {
    bool ok = false;
    // The whole trimmed text must be one integer. For example, " -3 " parses, but "5s" and an
    // empty field fail. On failure, value is left untouched.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // A number that fits in long long but not in int, such as "3000000000", is refused rather than
    // truncated.
    if (!ok || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

QString ShippedStartFile() {
    // A shipped copy that is found wins. Otherwise the first shipped folder is joined to the name
    // with no separator added. With no folders, the bare file name is returned.
    const std::string found = FindShippedFile("start.jpg");
    if (!found.empty())
        return QString::fromStdString(found);
    const std::vector<std::string> folders = ShippedFileFolders();
    return folders.empty() ? QStringLiteral("start.jpg")
                           : QString::fromStdString(folders.front() + "start.jpg");
}

void RunOptionsDialog(QWidget* parent) {
    COptionsDlg dlg(parent);
    // The result of exec() is ignored, because on OK the dialog writes the settings itself.
    dlg.exec();
}

COptionsDlg::COptionsDlg(QWidget* parent)
    : QDialog(parent), m_chooseFont([](CAutoFont& font, QWidget* p) { return font.ChooseFont(nullptr, p); }),
      m_chooseColor(ChooseColorDialog), m_chooseFile(ChooseJpegFile),
      m_showMessage([this](const QString& text) {
          // The information box uses the dialog's own title and shows the text as plain text.
          platform::ShowPlainMessage(this, QMessageBox::Information, windowTitle(), text);
      }) {
    // The start file is read only here, not in OnInitDialog, so running exec() again keeps any
    // path chosen or reset since construction.
    m_strFile = ReadSettingString(setting::File);
    setWindowTitle(LoadString(IDS_OPTIONS_TITLE));
    // Tracking delivers mouse moves with no button held, so mouseMoveEvent can end the sample
    // buttons' hover.
    setMouseTracking(true);
    BuildControls();
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::BuildControls() {
    const unsigned radioText[3] = {IDS_OPTIONS_OPEN_BLANK, IDS_OPTIONS_OPEN_LAST, IDS_OPTIONS_OPEN_FILE};
    auto* start = new QGroupBox(LoadString(IDS_OPTIONS_ON_START), this);
    auto* startLayout = new QGridLayout(start);
    // The radio index is the stored start mode, 0 to 2. Only mode 2 enables the file field and the
    // Browse button.
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(LoadString(radioText[i]), start);
        startLayout->addWidget(m_radio[i], i, 0, 1, 3);
        // clicked fires only on user action, not on setChecked. FillControls therefore calls
        // EnableFileControls itself.
        connect(m_radio[i], &QRadioButton::clicked, this, [this, i] { OnStartMode(i); });
    }
    m_editFile = new QLineEdit(start);
    m_btnBrowse = new QPushButton(LoadString(IDS_OPTIONS_BROWSE), start);
    m_btnReset = new QPushButton(LoadString(IDS_OPTIONS_RESET), start);
    startLayout->addWidget(m_editFile, 3, 0);
    startLayout->addWidget(m_btnBrowse, 3, 1);
    startLayout->addWidget(m_btnReset, 3, 2);
    connect(m_btnBrowse, &QPushButton::clicked, this, &COptionsDlg::OnBrowse);
    connect(m_btnReset, &QPushButton::clicked, this, &COptionsDlg::OnReset);

    auto* links = new QGroupBox(LoadString(IDS_OPTIONS_LINKS), this);
    m_chkHideLinks = new QCheckBox(LoadString(IDS_OPTIONS_HIDE_LINKS), links);
    (new QVBoxLayout(links))->addWidget(m_chkHideLinks);
    // Kept for its stored value only; the version check has its own command.
    auto* version = new QGroupBox(LoadString(IDS_OPTIONS_NEW_VERSION), this);
    m_chkCheckVersion = new QCheckBox(LoadString(IDS_OPTIONS_CHECK_VERSION), version);
    (new QVBoxLayout(version))->addWidget(m_chkCheckVersion);
    version->hide();

    auto* gif = new QGroupBox(LoadString(IDS_OPTIONS_GIF_DELAY), this);
    auto* gifLayout = new QHBoxLayout(gif);
    gifLayout->addWidget(new QLabel(LoadString(IDS_OPTIONS_DELAY_SECS), gif));
    m_editGifDelay = new QLineEdit(gif);
    gifLayout->addWidget(m_editGifDelay);

    auto* fonts = new QGroupBox(LoadString(IDS_OPTIONS_DEFAULT_FONTS), this);
    auto* fontsLayout = new QGridLayout(fonts);
    m_btnCaptionFont = new CSampleButton(fonts);
    m_btnTagFont = new CSampleButton(fonts);
    for (CSampleButton* b : {m_btnCaptionFont, m_btnTagFont})
        b->setMinimumSize(150, 50);
    m_btnCaptionFont->setToolTip(LoadString(IDS_OPTIONS_CAPTION_FONT));
    m_btnTagFont->setToolTip(LoadString(IDS_OPTIONS_TAGS_FONT));
    m_chkTransparentCaption = new QCheckBox(LoadString(IDS_OPTIONS_TRANSPARENT), fonts);
    m_chkTransparentTags = new QCheckBox(LoadString(IDS_OPTIONS_TRANSPARENT), fonts);
    fontsLayout->addWidget(m_btnCaptionFont, 0, 0);
    fontsLayout->addWidget(m_btnTagFont, 0, 1);
    fontsLayout->addWidget(m_chkTransparentCaption, 1, 0);
    fontsLayout->addWidget(m_chkTransparentTags, 1, 1);
    connect(m_btnCaptionFont, &CSampleButton::clicked, this, &COptionsDlg::OnCaptionFont);
    connect(m_btnTagFont, &CSampleButton::clicked, this, &COptionsDlg::OnTagFont);

    auto* grid = new QGroupBox(LoadString(IDS_OPTIONS_GRID), this);
    auto* gridLayout = new QHBoxLayout(grid);
    m_chkShowGrid = new QCheckBox(LoadString(IDS_OPTIONS_SHOW_GRID), grid);
    m_editGridStep = new QLineEdit(grid);
    // Only digits can be typed, so the grid-step text reaching LeadingNumber is digits or empty.
    m_editGridStep->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    auto* up = new QToolButton(grid);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(grid);
    down->setArrowType(Qt::DownArrow);
    gridLayout->addWidget(m_chkShowGrid);
    gridLayout->addWidget(new QLabel(LoadString(IDS_OPTIONS_GRID_STEP), grid));
    gridLayout->addWidget(m_editGridStep);
    gridLayout->addWidget(up);
    gridLayout->addWidget(down);
    // textEdited fires only for typing, not for setText. The corrections written back by
    // OnGridStepChanged therefore do not re-enter it.
    connect(m_editGridStep, &QLineEdit::textEdited, this, &COptionsDlg::OnGridStepChanged);
    connect(m_editGridStep, &QLineEdit::editingFinished, this, &COptionsDlg::OnGridStepLeft);
    connect(up, &QToolButton::clicked, this, [this] { SpinGridStep(1); });
    connect(down, &QToolButton::clicked, this, [this] { SpinGridStep(-1); });

    auto* buttons = new QDialogButtonBox(this);
    // As the default button, OK is triggered by Enter anywhere in the dialog.
    buttons->addButton(LoadString(IDS_OPTIONS_OK), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(LoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w :
         {static_cast<QWidget*>(start), static_cast<QWidget*>(links), static_cast<QWidget*>(version),
          static_cast<QWidget*>(gif), static_cast<QWidget*>(fonts), static_cast<QWidget*>(grid)})
        layout->addWidget(w);
    layout->addWidget(buttons);
}

int COptionsDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void COptionsDlg::OnInitDialog() {
    m_bHideLinks = ReadSettingDword(setting::HideLinks) != 0;
    m_bCheckVersion = ReadSettingDword(setting::CheckVersion) != 0;
    m_nGifDelay = static_cast<int>(ReadSettingDword(setting::GifDelay));
    const QString caption = ReadSettingString(setting::CaptionFont);
    // An empty stored font string leaves the font member as it was.
    if (!caption.isEmpty())
        m_fontCaption.ParseFontString(caption.toStdString(), 1);
    const QString tag = ReadSettingString(setting::TagFont);
    if (!tag.isEmpty())
        m_fontTag.ParseFontString(tag.toStdString(), 1);
    m_crTagBack = static_cast<COLORREF>(
        ReadSettingDwordDefault(setting::DefaultBkTags, static_cast<int>(setting::DefaultBkTagsColor)));
    m_crCaptionBack = static_cast<COLORREF>(
        ReadSettingDwordDefault(setting::DefaultBkCaption, static_cast<int>(setting::DefaultBkCaptionColor)));
    // The sample buttons point at the member fonts, so a font changed by the chooser shows in its
    // sample after update().
    m_btnCaptionFont->m_nKind = CSampleButton::CaptionFontSample;
    m_btnCaptionFont->m_crBack = m_crCaptionBack;
    m_btnCaptionFont->m_pFont = &m_fontCaption;
    m_btnTagFont->m_nKind = CSampleButton::TagFontSample;
    m_btnTagFont->m_crBack = m_crTagBack;
    m_btnTagFont->m_pFont = &m_fontTag;
    // The stored value is kept raw, even outside 0 to 2. FillControls decides which radio button
    // shows.
    m_nStartMode = static_cast<int>(ReadSettingDword(setting::State));
    m_bTransparentTags = ReadSettingDword(setting::TransparentTags) != 0;
    m_bTransparentCaption = ReadSettingDword(setting::TransparentCaption) != 0;
    // The grid step is not read from the settings here. The member's current value is clamped into
    // 10 to 200 before it is shown.
    m_nGridStep = std::clamp(m_nGridStep, kGridMin, kGridMax);
    m_strGridStep = QString::number(m_nGridStep);
    // Setting this flag before FillControls enables OnGridStepChanged only after the fields hold
    // their loaded values.
    m_bInitialised = true;
    FillControls();
}

void COptionsDlg::FillControls() {
    // An out-of-range mode, for example 7, checks the first button. m_nStartMode itself keeps 7
    // until a radio button is clicked.
    const int mode = m_nStartMode >= 0 && m_nStartMode <= 2 ? m_nStartMode : 0;
    m_radio[mode]->setChecked(true);
    EnableFileControls(mode == 2);
    m_editFile->setText(m_strFile);
    m_chkHideLinks->setChecked(m_bHideLinks);
    m_chkCheckVersion->setChecked(m_bCheckVersion);
    m_editGifDelay->setText(QString::number(m_nGifDelay));
    m_chkTransparentCaption->setChecked(m_bTransparentCaption);
    m_chkTransparentTags->setChecked(m_bTransparentTags);
    m_chkShowGrid->setChecked(m_bShowGrid);
    m_editGridStep->setText(m_strGridStep);
}

bool COptionsDlg::TakeControls() {
    m_strFile = m_editFile->text();
    m_bHideLinks = m_chkHideLinks->isChecked();
    m_bCheckVersion = m_chkCheckVersion->isChecked();
    int delay = 0;
    // Fields above this line are already taken when the delay is refused. The dialog then stays
    // open with the delay field focused and selected for retyping.
    if (!ParseDialogInt(m_editGifDelay->text(), delay)) {
        m_showMessage(LoadString(IDS_OPTIONS_BAD_INTEGER));
        m_editGifDelay->setFocus();
        m_editGifDelay->selectAll();
        return false;
    }
    m_nGifDelay = delay;
    m_bTransparentCaption = m_chkTransparentCaption->isChecked();
    m_bTransparentTags = m_chkTransparentTags->isChecked();
    m_bShowGrid = m_chkShowGrid->isChecked();
    m_strGridStep = m_editGridStep->text();
    return true;
}

void COptionsDlg::EnableFileControls(bool enable) {
    m_editFile->setEnabled(enable);
    m_btnBrowse->setEnabled(enable);
}

void COptionsDlg::OnStartMode(int mode) {
    m_nStartMode = mode;
    EnableFileControls(mode == 2);
}

void COptionsDlg::OnBrowse() {
    // A cancelled chooser, or no chooser at all, gives an empty path, and the current file is
    // kept.
    const QString path = m_chooseFile ? m_chooseFile(this) : QString();
    if (path.isEmpty())
        return;
    m_strFile = path;
    m_editFile->setText(m_strFile);
}

void COptionsDlg::OnReset() {
    m_nStartMode = 2;
    m_nGifDelay = 2;
    m_bHideLinks = true;
    m_strFile = ShippedStartFile();
    // The application's message flags and defaults are cleared at once. The other reset values
    // reach the settings only if OK is pressed.
    if (CQuillonEditApp* app = AfxGetApp()) {
        app->m_nMessageFlags = 0;
        app->m_nMessageDefaults = 0;
    }
    // Because the mode is now 2, FillControls also enables the file field and the Browse button.
    FillControls();
}

void COptionsDlg::OnSampleFont(CAutoFont& font, COLORREF& back, CSampleButton* sample) {
    // The font is edited in place through the reference. The sample, which points at the same
    // font, only needs a repaint.
    if (m_chooseFont && m_chooseFont(font, this))
        sample->update();
    // The background is offered even when the font dialog was cancelled.
    if (m_chooseColor && m_chooseColor(back, this)) {
        // The chooser has already updated the member colour through the reference. The sample
        // keeps its own copy, so that copy is set too.
        sample->m_crBack = back;
        sample->update();
    }
}

void COptionsDlg::OnCaptionFont() {
    OnSampleFont(m_fontCaption, m_crCaptionBack, m_btnCaptionFont);
}

void COptionsDlg::OnTagFont() {
    OnSampleFont(m_fontTag, m_crTagBack, m_btnTagFont);
}

void COptionsDlg::OnGridStepChanged() {
    // Edits made before OnInitDialog has run are ignored.
    if (!m_bInitialised)
        return;
    m_strGridStep = m_editGridStep->text();
    const int n = LeadingNumber(m_strGridStep);
    m_nGridStep = n;
    // Values are corrected while typing only when they are clearly impossible. For example, empty
    // or "0" becomes 10, and "950" becomes 200. "500" stays until the field is left.
    if (n <= 0 || n > kGridTypedMax) {
        m_nGridStep = n > 0 ? kGridMax : kGridMin;
        m_strGridStep = QString::number(m_nGridStep);
        m_editGridStep->setText(m_strGridStep);
    }
}

void COptionsDlg::OnGridStepLeft() {
    m_strGridStep = m_editGridStep->text();
    const int n = LeadingNumber(m_strGridStep);
    // For example, leaving "5" gives 10 and leaving "250" gives 200.
    if (n >= kGridMin && n <= kGridMax) {
        m_nGridStep = n;
        return;
    }
    // Here n is outside 10 to 200, so n greater than 9 means it is above 200.
    m_nGridStep = n > kGridMin - 1 ? kGridMax : kGridMin;
    m_strGridStep = QString::number(m_nGridStep);
    m_editGridStep->setText(m_strGridStep);
}

void COptionsDlg::SpinGridStep(int delta) {
    // Spinning reads the text, not m_nGridStep. For example, "200" up stays 200, and "3" down
    // becomes 10.
    m_nGridStep = std::clamp(LeadingNumber(m_editGridStep->text()) + delta, kGridMin, kGridMax);
    m_strGridStep = QString::number(m_nGridStep);
    m_editGridStep->setText(m_strGridStep);
}

void COptionsDlg::mouseMoveEvent(QMouseEvent* e) {
    // The tag sample's EndHover is called only when the caption sample's returns false.
    if (!m_btnCaptionFont->EndHover())
        m_btnTagFont->EndHover();
    QDialog::mouseMoveEvent(e);
}

void COptionsDlg::WriteSettings() const {
    WriteSettingDword(setting::State, static_cast<DWORD>(m_nStartMode));
    WriteSettingString(setting::File, m_strFile);
    WriteSettingDword(setting::HideLinks, m_bHideLinks ? 1 : 0);
    WriteSettingDword(setting::CheckVersion, m_bCheckVersion ? 1 : 0);
    WriteSettingDword(setting::TransparentTags, m_bTransparentTags ? 1 : 0);
    WriteSettingDword(setting::TransparentCaption, m_bTransparentCaption ? 1 : 0);
    WriteSettingDword(setting::GifDelay, static_cast<DWORD>(m_nGifDelay));
    WriteSettingDword(setting::DefaultBkTags, m_crTagBack);
    WriteSettingDword(setting::DefaultBkCaption, m_crCaptionBack);
    // An empty font string is not written, so the stored font stays as it was.
    const std::string caption = m_fontCaption.GetFontString(true);
    if (!caption.empty())
        WriteSettingString(setting::CaptionFont, caption.c_str());
    const std::string tag = m_fontTag.GetFontString(true);
    if (!tag.empty())
        WriteSettingString(setting::TagFont, tag.c_str());
}

void COptionsDlg::accept() {
    // Every field is checked before anything is written.
    if (!TakeControls())
        return;
    // The grid step is clamped here too, whether or not editingFinished fired before OK. For
    // example, "5" becomes 10.
    OnGridStepLeft();
    WriteSettings();
    QDialog::accept();
}

#include "moc_COptionsDlg.cpp"
