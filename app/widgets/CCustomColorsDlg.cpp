/*
 * Builds and runs the fonts-and-colours dialog. The constructor lays out three groups, each a
 * column of buttons and check boxes beside a sample button, and wires every control to a command
 * method. exec calls OnInitDialog, which copies the caller's fonts into m_fontTag and
 * m_fontCaption and sets the check boxes from the flags. The commands then change these members
 * through the replaceable pickers and repaint the samples. Only accept writes the fonts back
 * through the caller's pointers, while OnSaveDefault and OnResetFromDefault read and write the
 * settings directly.
 */
#include "app/widgets/CCustomColorsDlg.h"

#include "app/boxes/Colors.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CSampleButton.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

bool ChooseFontDialog(CAutoFont& font, QWidget* parent) {
    return font.ChooseFont(&font, parent);
}

bool ChooseColorDialog(COLORREF& color, QWidget* parent) {
    const QColor chosen =
        QColorDialog::getColor(ColorRefToQColor(color), parent, QString(), QColorDialog::DontUseNativeDialog);
    // An invalid colour means the user cancelled, so color is left as it was.
    if (!chosen.isValid())
        return false;
    color = QColorToColorRef(chosen);
    return true;
}

namespace {

QPushButton* Button(unsigned text, QWidget* parent, const std::function<void()>& onClick) {
    auto* b = new QPushButton(LoadString(text), parent);
    // A focused auto-default button would take Enter away from the OK button that is made the
    // default below.
    b->setAutoDefault(false);
    // parent is the context of the connection, so the connection ends when the dialog is
    // destroyed.
    QObject::connect(b, &QPushButton::clicked, parent, onClick);
    return b;
}

CSampleButton* Sample(int kind, CCustomColorsDlg* owner) {
    auto* s = new CSampleButton(owner);
    s->m_nKind = kind;
    s->m_pOwnerDlg = owner;
    s->setMinimumSize(150, 60);
    return s;
}

} // namespace

CCustomColorsDlg::CCustomColorsDlg(QWidget* parent)
    : QDialog(parent), m_chooseFont(ChooseFontDialog), m_chooseColor(ChooseColorDialog) {
    setWindowTitle(LoadString(IDS_COLORS_TITLE));
    m_chkBalloons = new QCheckBox(LoadString(IDS_COLORS_BALLOONS), this);
    m_chkZigzag = new QCheckBox(LoadString(IDS_COLORS_ZIGZAG), this);
    m_chkTransparentTags = new QCheckBox(LoadString(IDS_OPTIONS_TRANSPARENT), this);
    // Both transparency boxes share one text; their group titles tell them apart.
    m_chkTransparentCaption = new QCheckBox(LoadString(IDS_OPTIONS_TRANSPARENT), this);
    m_btnTagSample = Sample(CSampleButton::TagSample, this);
    m_btnCaptionSample = Sample(CSampleButton::CaptionSample, this);
    m_btnExtraSample = Sample(CSampleButton::ExtraSample, this);
    connect(m_chkTransparentTags, &QCheckBox::clicked, this, [this] { OnTransparentChanged(true); });
    connect(m_chkTransparentCaption, &QCheckBox::clicked, this, [this] { OnTransparentChanged(false); });
    connect(m_chkBalloons, &QCheckBox::clicked, this, [this] { OnBalloonsChanged(); });

    // Each widget of left takes its own row in column 0, and the sample spans all those rows in
    // column 1; for the five tag controls that is rows 0 to 4.
    auto group = [this](unsigned title, std::initializer_list<QWidget*> left, CSampleButton* sample) {
        auto* box = new QGroupBox(LoadString(title), this);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (QWidget* w : left)
            grid->addWidget(w, row++, 0);
        grid->addWidget(sample, 0, 1, row, 1);
        return box;
    };
    auto* tags =
        group(IDS_COLORS_TAGS,
              {Button(IDS_COLORS_TEXT, this, [this] { OnTagText(); }),
               Button(IDS_COLORS_BACKGROUND, this, [this] { OnTagBackground(); }), m_chkTransparentTags,
               Button(IDS_COLORS_RESET, this, [this] { OnResetFromDefault(true); }),
               Button(IDS_COLORS_SAVE_DEFAULT, this, [this] { OnSaveDefault(true); })},
              m_btnTagSample);
    auto* caption =
        group(IDS_COLORS_CAPTION,
              {Button(IDS_COLORS_TEXT, this, [this] { OnCaptionText(); }),
               Button(IDS_COLORS_BACKGROUND, this, [this] { OnCaptionBackground(); }),
               m_chkTransparentCaption, Button(IDS_COLORS_RESET, this, [this] { OnResetFromDefault(false); }),
               Button(IDS_COLORS_SAVE_DEFAULT, this, [this] { OnSaveDefault(false); })},
              m_btnCaptionSample);
    auto* extra = group(IDS_COLORS_EXTRA,
                        {Button(IDS_COLORS_CALLOUTS, this, [this] { OnCalloutColor(); }),
                         Button(IDS_COLORS_MATTE, this, [this] { OnMatteColor(); })},
                        m_btnExtraSample);
    auto* buttons = new QDialogButtonBox(this);
    // The OK button is made the default button, so Enter accepts.
    buttons->addButton(LoadString(IDS_OK), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(LoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkBalloons);
    layout->addWidget(m_chkZigzag);
    layout->addWidget(tags);
    layout->addWidget(caption);
    layout->addWidget(extra);
    layout->addWidget(buttons);
}

CCustomColorsDlg::~CCustomColorsDlg() = default;

int CCustomColorsDlg::exec() {
    // OnInitDialog runs before every showing, so the fields the caller set after construction
    // reach the font copies and the check boxes.
    OnInitDialog();
    return QDialog::exec();
}

void CCustomColorsDlg::OnInitDialog() {
    // Without a caller font the copy keeps what it held, and OnTagText or OnCaptionText then does
    // nothing.
    if (m_pFontTag)
        m_fontTag = *m_pFontTag;
    if (m_pFontCaption)
        m_fontCaption = *m_pFontCaption;
    FillControls();
    // Template mode returns right after hiding the four boxes, so the enable rules below are
    // skipped.
    if (m_bTemplateMode) {
        for (QCheckBox* box : {m_chkTransparentTags, m_chkTransparentCaption, m_chkBalloons, m_chkZigzag})
            box->hide();
        return;
    }
    // Balloons are never transparent; the boxes still show the marks they came with.
    if (m_bBalloons && (m_bTransparentTags || m_bTransparentCaption))
        m_bTransparentTags = m_bTransparentCaption = false;
    // The same three rules are kept by the click handlers: transparency only without balloons,
    // balloons only without any transparency, zigzag only with balloons.
    m_chkTransparentTags->setEnabled(!m_bBalloons);
    m_chkTransparentCaption->setEnabled(!m_bBalloons);
    m_chkBalloons->setEnabled(!m_bTransparentTags && !m_bTransparentCaption);
    m_chkZigzag->setEnabled(m_bBalloons);
}

void CCustomColorsDlg::FillControls() {
    m_chkTransparentTags->setChecked(m_bTransparentTags);
    m_chkTransparentCaption->setChecked(m_bTransparentCaption);
    m_chkBalloons->setChecked(m_bBalloons);
    m_chkZigzag->setChecked(m_bZigzag);
}

void CCustomColorsDlg::TakeControls() {
    // Reads all four boxes back into the flags. The click handlers and accept call it first, so
    // the flags match what is shown.
    m_bTransparentTags = m_chkTransparentTags->isChecked();
    m_bTransparentCaption = m_chkTransparentCaption->isChecked();
    m_bBalloons = m_chkBalloons->isChecked();
    m_bZigzag = m_chkZigzag->isChecked();
}

void CCustomColorsDlg::accept() {
    TakeControls();
    // Reached only on OK and after TakeControls; a cancelled dialog leaves the caller's fonts
    // untouched.
    if (m_pFontTag)
        *m_pFontTag = m_fontTag;
    if (m_pFontCaption)
        *m_pFontCaption = m_fontCaption;
    QDialog::accept();
}

void CCustomColorsDlg::RepaintSamples() {
    for (CSampleButton* s : {m_btnTagSample, m_btnCaptionSample, m_btnExtraSample})
        s->update();
}

void CCustomColorsDlg::ChooseColor(COLORREF& color) {
    // The samples repaint only when a picker is set and reports that the user accepted.
    if (m_chooseColor && m_chooseColor(color, this))
        RepaintSamples();
}

void CCustomColorsDlg::OnTagBackground() {
    ChooseColor(m_crTagBack);
}
void CCustomColorsDlg::OnCaptionBackground() {
    ChooseColor(m_crCaptionBack);
}
void CCustomColorsDlg::OnCalloutColor() {
    ChooseColor(m_crCallout);
}
void CCustomColorsDlg::OnMatteColor() {
    ChooseColor(m_crMatte);
}

void CCustomColorsDlg::ChooseText(CAutoFont& font, bool& changed, COLORREF& text) {
    // The font picker gets no parent. On acceptance the font is marked changed and its colour
    // becomes the text colour; for example, picking red text for tags sets m_crTagText to that
    // red.
    if (!m_chooseFont || !m_chooseFont(font, nullptr))
        return;
    changed = true;
    text = font.GetColor();
    RepaintSamples();
}

void CCustomColorsDlg::OnTagText() {
    if (m_pFontTag)
        ChooseText(m_fontTag, m_bTagFontChanged, m_crTagText);
}

void CCustomColorsDlg::OnCaptionText() {
    if (m_pFontCaption)
        ChooseText(m_fontCaption, m_bCaptionFontChanged, m_crCaptionText);
}

void CCustomColorsDlg::OnTransparentChanged(bool tags) {
    // Both transparency flags are read, since the balloons box depends on both; only the sample of
    // the clicked group repaints.
    TakeControls();
    (tags ? m_btnTagSample : m_btnCaptionSample)->update();
    m_chkBalloons->setEnabled(!m_bTransparentTags && !m_bTransparentCaption);
}

void CCustomColorsDlg::OnBalloonsChanged() {
    // Balloons affect every sample, so all three repaint.
    TakeControls();
    m_chkTransparentTags->setEnabled(!m_bBalloons);
    m_chkTransparentCaption->setEnabled(!m_bBalloons);
    RepaintSamples();
    m_chkZigzag->setEnabled(m_bBalloons);
}

void CCustomColorsDlg::OnSaveDefault(bool tags) {
    TakeControls();
    // The background and the transparency flag are written first. They stay stored even when a
    // missing font or an empty font string ends the method before m_bDefaultsSaved is set.
    WriteSettingDword(tags ? setting::DefaultBkTags : setting::DefaultBkCaption,
                      tags ? m_crTagBack : m_crCaptionBack);
    WriteSettingDword(tags ? setting::TransparentTags : setting::TransparentCaption,
                      (tags ? m_bTransparentTags : m_bTransparentCaption) ? 1 : 0);
    const CAutoFont* font = tags ? TagFont() : CaptionFont();
    const std::string text = font ? font->GetFontString(true) : std::string();
    if (text.empty())
        return;
    WriteSettingString(tags ? setting::TagFont : setting::CaptionFont, text.c_str());
    m_bDefaultsSaved = true;
}

void CCustomColorsDlg::OnResetFromDefault(bool tags) {
    // Works on the copy even when the caller gave no font pointer.
    CAutoFont& font = tags ? m_fontTag : m_fontCaption;
    const QString stored = ReadSettingString(tags ? setting::TagFont : setting::CaptionFont);
    // An empty setting keeps the font's current default string, and ResetFont then uses that.
    if (!stored.isEmpty())
        font.m_strDefault = stored.toStdString();
    font.ResetFont();
    (tags ? m_crTagText : m_crCaptionText) = font.GetColor();
    (tags ? m_crTagBack : m_crCaptionBack) = static_cast<COLORREF>(ReadSettingDwordDefault(
        tags ? setting::DefaultBkTags : setting::DefaultBkCaption,
        static_cast<int>(tags ? setting::DefaultBkTagsColor : setting::DefaultBkCaptionColor)));
    bool& transparent = tags ? m_bTransparentTags : m_bTransparentCaption;
    // Any nonzero stored value means transparent; the check boxes are refilled from the members
    // only when this flag actually changes.
    const bool stored1 = ReadSettingDword(tags ? setting::TransparentTags : setting::TransparentCaption) != 0;
    if (stored1 != transparent) {
        transparent = stored1;
        FillControls();
    }
    (tags ? m_btnTagSample : m_btnCaptionSample)->update();
}

#include "moc_CCustomColorsDlg.cpp"
