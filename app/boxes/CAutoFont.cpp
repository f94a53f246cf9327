#include "app/boxes/CAutoFont.h"

#include "app/boxes/Colors.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The C library's atoi, without its undefined overflow: out-of-range values saturate.
int32_t ParseInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > int64_t{1} << 32)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint8_t LowByte(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF);
}

// Copies a face name into the 31 bytes the description holds, never splitting a UTF-8 character.
void SetFaceName(LOGFONT& lf, const std::string& name) {
    size_t n = std::min<size_t>(name.size(), LF_FACESIZE - 1);
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, name.data(), n);
}

std::string FaceName(const LOGFONT& lf) {
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

// A face name goes into style sheets and style attributes of pages: only letters (any non-ASCII
// character counts as one), digits, blanks, '-' and '_' survive, so the quoted name can never end
// its rule or its attribute.
std::string CssSafeFaceName(const std::string& face) {
    std::string out;
    for (char c : face)
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 ||
            c == ' ' || c == '-' || c == '_')
            out += c;
    return out;
}

// The font database decorates a family found at several foundries: "URW Bookman [urw]". Stored
// descriptions and pages carry the family alone, which other programs and browsers know.
QString FamilyWithoutFoundry(const QString& family) {
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    if (open > 0 && family.endsWith(QLatin1Char(']')))
        return family.left(open);
    return family;
}

constexpr uint8_t kFamilyBits = 0xF0;
constexpr uint8_t kRoman = 0x10;
constexpr uint8_t kSwiss = 0x20;
constexpr uint8_t kModern = 0x30;
constexpr uint8_t kVariablePitch = 0x02;
constexpr uint8_t kFixedPitch = 0x01;

// Dark pixels across one row of a glyph drawn black on white.
int InkWidth(const QImage& glyph, int y) {
    const uchar* row = glyph.constScanLine(y);
    int first = -1, last = -1;
    for (int x = 0; x < glyph.width(); ++x)
        if (row[x] < 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// Whether the face drawn for the font has serifs: its capital I, drawn large, is much wider at its
// foot than at its middle, where a sans-serif I is a plain bar. The font tables that classify faces
// are missing from many fonts (Type 1 faces have none); the glyph never is.
bool DrawnFontHasSerifs(const QFont& font) {
    constexpr int kSide = 96;
    QFont large(font);
    large.setPixelSize(64);
    large.setItalic(false);
    large.setUnderline(false);
    large.setStrikeOut(false);
    QImage glyph(kSide, kSide, QImage::Format_Grayscale8);
    glyph.fill(255);
    {
        QPainter painter(&glyph);
        painter.setFont(large);
        painter.setPen(Qt::black);
        painter.drawText(glyph.rect(), Qt::AlignCenter, QStringLiteral("I"));
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < kSide; ++y)
        if (InkWidth(glyph, y) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    if (top < 0 || bottom - top < 16)
        return false;
    const int stem = InkWidth(glyph, (top + bottom) / 2);
    const int foot =
        std::max({InkWidth(glyph, bottom), InkWidth(glyph, bottom - 1), InkWidth(glyph, bottom - 2)});
    return stem > 0 && 2 * foot > 3 * stem + 2;
}

// The kind of face the font draws, as a description's pitch and family byte.
uint8_t PitchAndFamilyOf(const QFont& font) {
    if (QFontInfo(font).fixedPitch())
        return kModern | kFixedPitch;
    return (DrawnFontHasSerifs(font) ? kRoman : kSwiss) | kVariablePitch;
}

QFont::StyleHint StyleHintForFamily(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return QFont::Serif; // roman
    case 0x20:
        return QFont::SansSerif; // swiss
    case 0x30:
        return QFont::TypeWriter; // modern
    case 0x40:
        return QFont::Cursive; // script
    case 0x50:
        return QFont::Decorative;
    default:
        return QFont::AnyStyle;
    }
}

// Heights beyond this make no usable font (and would ask the rasteriser for absurd glyphs).
constexpr int64_t kMaxFontHeight = 16384;
constexpr int kZeroHeightPixels = 12;

} // namespace

bool MakeQFontFromLogFont(const LOGFONT& lf, QFont* out) {
    const int64_t height = lf.lfHeight;
    const int64_t pixels = height < 0 ? -height : height;
    if (pixels > kMaxFontHeight)
        return false;
    QFont font;
    const std::string face = FaceName(lf);
    if (!face.empty())
        font.setFamilies({QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()))});
    font.setStyleHint(StyleHintForFamily(lf.lfPitchAndFamily));
    font.setPixelSize(pixels == 0 ? kZeroHeightPixels : static_cast<int>(pixels));
    const int weight = lf.lfWeight <= 0 ? 400 : std::min(lf.lfWeight, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == 3) // non-antialiased
        font.setStyleStrategy(QFont::NoAntialias);
    *out = font;
    return true;
}

LOGFONT LogFontFromQFont(const QFont& font) {
    LOGFONT lf{};
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = QFontInfo(font).pixelSize();
    lf.lfHeight = -pixels;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 255 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfCharSet = 1;
    lf.lfQuality = 2;
    // What kind of face it is goes with it, for the generic family pages fall back on.
    lf.lfPitchAndFamily = PitchAndFamilyOf(font);
    SetFaceName(lf, FamilyWithoutFoundry(font.family()).toStdString());
    return lf;
}

QFont DrawnFont(const QFont& font) {
    const QFontInfo info(font);
    QFont drawn(info.family());
    drawn.setStyleName(info.styleName());
    drawn.setPointSizeF(info.pointSizeF());
    drawn.setWeight(static_cast<QFont::Weight>(info.weight()));
    drawn.setItalic(info.italic());
    drawn.setUnderline(font.underline());
    drawn.setStrikeOut(font.strikeOut());
    return drawn;
}

QFont DefaultGuiFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    return font;
}

LOGFONT CAutoFont::FallbackLogFont(bool bLarge) {
    LOGFONT lf{};
    lf.lfHeight = bLarge ? -16 : -12;
    lf.lfWeight = bLarge ? 700 : 400;
    lf.lfCharSet = 1;
    lf.lfQuality = 2;
    lf.lfPitchAndFamily = 18;
    SetFaceName(lf, "Times New Roman");
    return lf;
}

CAutoFont::CAutoFont() : CAutoFont(false) {}

CAutoFont::CAutoFont(bool bLargeDefault) : m_bLargeDefault(bLargeDefault) {
    ResetFont();
    m_crColor = 0;
}

CAutoFont::CAutoFont(const CAutoFont& other)
    : m_strDefault(other.m_strDefault), m_bLargeDefault(other.m_bLargeDefault), m_lf(other.m_lf),
      m_crColor(other.m_crColor) {
    CreateFont();
}

CAutoFont& CAutoFont::operator=(const CAutoFont& other) {
    if (this != &other) {
        m_strDefault = other.m_strDefault;
        m_bLargeDefault = other.m_bLargeDefault;
        m_lf = other.m_lf;
        m_crColor = other.m_crColor;
        DeleteFont();
        CreateFont();
    }
    return *this;
}

CAutoFont::~CAutoFont() = default;

bool CAutoFont::CreateFont() {
    m_bHasFont = MakeQFontFromLogFont(m_lf, &m_font);
    return m_bHasFont;
}

void CAutoFont::DeleteFont() {
    m_font = QFont();
    m_bHasFont = false;
}

void CAutoFont::ResetFont() {
    DeleteFont();
    if (!m_strDefault.empty()) {
        ParseFontString(m_strDefault, 2);
        if (CreateFont())
            return;
    }
    m_lf = FallbackLogFont(m_bLargeDefault);
    m_crColor = 0;
    CreateFont();
}

void CAutoFont::SetLogFont(const LOGFONT* plf) {
    if (!plf)
        return;
    m_lf = *plf;
    DeleteFont();
    if (!CreateFont())
        ResetFont();
}

std::string CAutoFont::ExtractToken(std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return {};
    std::string token = text.substr(0, comma);
    text.erase(0, comma + 1);
    return token;
}

void CAutoFont::ParseFontString(std::string text, int mode) {
    int32_t numbers[13];
    for (int32_t& n : numbers)
        n = ParseInt(ExtractToken(text));
    m_lf.lfHeight = numbers[0];
    m_lf.lfWidth = numbers[1];
    m_lf.lfEscapement = numbers[2];
    m_lf.lfOrientation = numbers[3];
    m_lf.lfWeight = numbers[4];
    m_lf.lfItalic = LowByte(numbers[5]);
    m_lf.lfUnderline = LowByte(numbers[6]);
    m_lf.lfStrikeOut = LowByte(numbers[7]);
    m_lf.lfCharSet = LowByte(numbers[8]);
    m_lf.lfOutPrecision = LowByte(numbers[9]);
    m_lf.lfClipPrecision = LowByte(numbers[10]);
    m_lf.lfQuality = LowByte(numbers[11]);
    m_lf.lfPitchAndFamily = LowByte(numbers[12]);
    if (mode == 0) {
        SetFaceName(m_lf, text);
    } else {
        SetFaceName(m_lf, ExtractToken(text));
        m_crColor = static_cast<COLORREF>(ParseInt(text));
        if (mode == 2)
            return;
    }
    DeleteFont();
    if (!CreateFont())
        ResetFont();
}

std::string CAutoFont::GetFontString(bool bWithColor) const {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,", m_lf.lfHeight,
                  m_lf.lfWidth, m_lf.lfEscapement, m_lf.lfOrientation, m_lf.lfWeight, m_lf.lfItalic,
                  m_lf.lfUnderline, m_lf.lfStrikeOut, m_lf.lfCharSet, m_lf.lfOutPrecision,
                  m_lf.lfClipPrecision, m_lf.lfQuality, m_lf.lfPitchAndFamily);
    std::string result = numbers + FaceName(m_lf);
    if (bWithColor)
        result += "," + std::to_string(m_crColor);
    return result;
}

std::string CAutoFont::GetCssStyle() const {
    const long long size = m_lf.lfHeight < 0 ? -static_cast<long long>(m_lf.lfHeight) : m_lf.lfHeight;
    char tail[160];
    std::snprintf(tail, sizeof tail, "; font-size: %lldpx; font-style: %s; font-weight: %d; color:#%.6x",
                  size, m_lf.lfItalic ? "italic" : "normal", m_lf.lfWeight,
                  static_cast<unsigned>(ColorRefToWebRgb(m_crColor)));
    const QString family = FamilyWithoutFoundry(QString::fromStdString(FaceName(m_lf)));
    return "font-family: '" + CssSafeFaceName(family.toStdString()) + "', " + GenericFamily() + tail;
}

const char* CAutoFont::GenericFamily() const {
    switch (m_lf.lfPitchAndFamily & kFamilyBits) {
    case kRoman:
        return "serif";
    case kSwiss:
        return "sans-serif";
    case kModern:
        return "monospace";
    default: // no kind given, or one no generic family stands for: the face drawn tells
        if (!m_bHasFont)
            return "sans-serif";
        switch (PitchAndFamilyOf(m_font) & kFamilyBits) {
        case kRoman:
            return "serif";
        case kModern:
            return "monospace";
        default:
            return "sans-serif";
        }
    }
}

void CAutoFont::CopyLogFont(const CAutoFont& other) {
    m_lf = other.m_lf;
    m_crColor = other.m_crColor;
    DeleteFont();
    CreateFont();
}

bool CAutoFont::ChooseFont(const CAutoFont* pInitial, QWidget* parent) {
    const CAutoFont& initial = pInitial ? *pInitial : *this;
    bool ok = false;
    // The dialog starts from the face, size and style the boxes are drawn in (a face that is not
    // installed is drawn in another one).
    const QFont start = DrawnFont(initial.GetFont());
    const QFont chosen = QFontDialog::getFont(&ok, start, parent);
    if (!ok)
        return false;
    const QColor color = QColorDialog::getColor(ColorRefToQColor(m_crColor), parent);
    // Confirmed as it started (say, only for a new colour): the description stays as it was. The
    // dialog shows whole points, so the size counts as kept when it draws the same pixels.
    const QFontInfo drawn(chosen);
    const bool unchanged = drawn.family() == start.family() && drawn.styleName() == start.styleName() &&
                           drawn.pixelSize() == QFontInfo(initial.GetFont()).pixelSize() &&
                           chosen.underline() == start.underline() && chosen.strikeOut() == start.strikeOut();
    const LOGFONT lf = unchanged ? initial.m_lf : LogFontFromQFont(chosen);
    m_lf = lf;
    DeleteFont();
    CreateFont();
    if (color.isValid())
        m_crColor = QColorToColorRef(color);
    return true;
}
