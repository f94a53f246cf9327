#pragma once

#include "annotation/GdiRecords.h"

#include <QFont>
#include <string>

class QWidget;

// The font of tag and caption boxes: the description it was made from (kept as the truth, since the
// settings and the pages store it), its text colour, and a default to fall back on.
class CAutoFont {
public:
    CAutoFont();
    explicit CAutoFont(bool bLargeDefault);
    CAutoFont(const CAutoFont& other);
    CAutoFont& operator=(const CAutoFont& other);
    virtual ~CAutoFont();

    // Rebuilds the font from m_strDefault (a font string with colour), or the built-in fallback.
    void ResetFont();
    void SetLogFont(const LOGFONT* plf);
    // mode 0: no colour in the text; 1: colour, font made; 2: colour, only description and colour set.
    void ParseFontString(std::string text, int mode);
    std::string GetFontString(bool bWithColor) const;
    // The font as a style rule: the family alone (no foundry), then a generic family for a browser
    // without that face.
    std::string GetCssStyle() const;
    // "serif" for a roman face, "sans-serif" for a swiss one, "monospace" for a modern one; a face of
    // no such kind is told by the font drawn for it (fixed pitch, or serifs on its capital I).
    const char* GenericFamily() const;

    bool IsBold() const { return m_lf.lfWeight >= 500; }
    int IsItalic() const { return m_lf.lfItalic; }
    int32_t GetHeight() const { return m_lf.lfHeight; }
    void CopyLogFont(const CAutoFont& other);
    void SetColor(const COLORREF& cr) { m_crColor = cr; }
    COLORREF GetColor() const { return m_crColor; }
    const LOGFONT& GetLogFont() const { return m_lf; }

    // The font object made from the description; a fallback font when none could be made.
    const QFont& GetFont() const { return m_font; }
    bool HasFont() const { return m_bHasFont; }

    // Font and colour dialogs, the font dialog starting from the font as it is drawn; true when the
    // user accepted a font. Accepted unchanged, the description stays as it was.
    bool ChooseFont(const CAutoFont* pInitial = nullptr, QWidget* parent = nullptr);

    // Cuts the token before the first comma off the text; empty (text unchanged) without a comma.
    static std::string ExtractToken(std::string& text);
    static LOGFONT FallbackLogFont(bool bLarge);

    std::string m_strDefault; // font string with colour; owners assign it before ResetFont
    bool m_bLargeDefault = false;

private:
    bool CreateFont();
    void DeleteFont();

    LOGFONT m_lf{};
    COLORREF m_crColor = 0;
    QFont m_font;
    bool m_bHasFont = false;
};

// The font a description stands for; false when no font can be made of it.
bool MakeQFontFromLogFont(const LOGFONT& lf, QFont* out);
// A description of a Qt font (pixel height as a negative character height), its family without the
// font database's foundry, and the kind of face drawn (modern for fixed pitch, else roman or swiss by
// its serifs).
LOGFONT LogFontFromQFont(const QFont& font);
// The font the font database draws for the request: the family it matched, its size in points and
// its style.
QFont DrawnFont(const QFont& font);
// The stock interface font that measuring falls back on when no font was chosen.
QFont DefaultGuiFont();
