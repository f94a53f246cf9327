#include "app/boxes/CAutoFont.h"

#include "app/boxes/Colors.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>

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
    SetFaceName(lf, font.family().toStdString());
    return lf;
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
    return "font-family: '" + CssSafeFaceName(FaceName(m_lf)) + "'" + tail;
}

void CAutoFont::CopyLogFont(const CAutoFont& other) {
    m_lf = other.m_lf;
    m_crColor = other.m_crColor;
    DeleteFont();
    CreateFont();
}

bool CAutoFont::ChooseFont(const CAutoFont* pInitial, QWidget* parent) {
    bool ok = false;
    const QFont start = pInitial ? pInitial->GetFont() : m_font;
    const QFont chosen = QFontDialog::getFont(&ok, start, parent);
    if (!ok)
        return false;
    const QColor color = QColorDialog::getColor(ColorRefToQColor(m_crColor), parent);
    m_lf = LogFontFromQFont(chosen);
    DeleteFont();
    CreateFont();
    if (color.isValid())
        m_crColor = QColorToColorRef(color);
    return true;
}
