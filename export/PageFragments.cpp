/*
 * Turns a picture's annotation note into the pieces a gallery page template needs: CSS rules for
 * the caption and each tag box, HTML blocks, callout scripts, colour and font styles, plain text
 * and a label. Build reads the JPEG file, takes its size and note, and hands them to FromNote.
 * FromNote works on a copy of the note set to the page's size, moves every position by the mat's
 * offset, and fills the record through AddCaption and AddTags. PageStyle::FromNote supplies the
 * fonts and colours, and falls back to stored settings where the note has none. Position sums are
 * made in 64 bits and clamped to 32 bits.
 */
#include "export/PageFragments.h"

#include "annotation/CQuillNote.h"
#include "annotation/PathsAndFiles.h"
#include "app/boxes/CAutoFont.h"
#include "app/shell/Settings.h"
#include "export/core/TemplateFormatter.h"
#include "export/core/TextConversions.h"
#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <QSize>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Arg = TemplateArg;

// "%.6x" prints at least six lowercase hex digits with zero padding, so 0x00ff00 becomes "00ff00";
// a value above 0xFFFFFF prints more digits.
std::string Hex6(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.6x", value);
    return text;
}

std::string Num(int32_t v) {
    return std::to_string(v);
}

// Positions come from packets we did not write: sums are made in 64 bits and kept in range.
int32_t Add(int64_t a, int64_t b) {
    // Example: Add(INT32_MAX, 1) gives INT32_MAX instead of wrapping round to INT32_MIN.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// A font the note carries wins. Otherwise the stored setting's text becomes the font's default
// description and the font is rebuilt from it. An empty setting leaves the font as it was
// constructed.
void LoadFont(CAutoFont& font, bool haveNoteFont, const LOGFONT& lf, const char* setting) {
    if (haveNoteFont) {
        font.SetLogFont(&lf);
        return;
    }
    const QByteArray text = ReadSettingString(setting).toUtf8();
    if (!text.isEmpty()) {
        font.m_strDefault = std::string(text.constData(), std::size_t(text.size()));
        font.ResetFont();
    }
}

} // namespace

PageStyle PageStyle::FromNote(const CQuillNote& note) {
    PageStyle s;
    LOGFONT lf{};
    const bool tagFont = note.GetTagFont(lf);
    LoadFont(s.tagFont, tagFont, lf, setting::TagFont);
    LOGFONT clf{};
    const bool captionFont = note.GetCaptionFont(clf);
    LoadFont(s.captionFont, captionFont, clf, setting::CaptionFont);

    // missing is cleared before each getter, so a flag set for one colour does not carry into the
    // next check; where it is set, the stored default or the font's own colour takes its place.
    int32_t missing = 0;
    s.tagBack = note.GetTagColor(&missing);
    if (missing)
        s.tagBack = static_cast<COLORREF>(ReadSettingDwordDefault(setting::DefaultBkTags, 0xAAFFFF));
    missing = 0;
    s.captionBack = note.GetCaptionColor(&missing);
    if (missing)
        s.captionBack = static_cast<COLORREF>(ReadSettingDwordDefault(setting::DefaultBkCaption, 0xC8FFC8));
    missing = 0;
    s.tagText = note.GetTagTextColor(&missing);
    if (missing)
        s.tagText = s.tagFont.GetColor();
    missing = 0;
    s.captionText = note.GetCaptionTextColor(&missing);
    if (missing)
        s.captionText = s.captionFont.GetColor();
    s.callout = note.GetCalloutColor();
    s.matte = note.GetMatteColor();
    // This comes after the text-colour fallbacks because those read the fonts' earlier colours,
    // which these calls overwrite.
    s.captionFont.SetColor(s.captionText);
    s.tagFont.SetColor(s.tagText);
    // Only a stored transparency of exactly 1 counts as transparent.
    s.transparentTags = note.GetTagTransparency() == 1;
    s.transparentCaption = note.GetCaptionTransparency() == 1;
    return s;
}

namespace {

std::string CaptionHtml(const std::string& text) {
    return NoteTextToHtml(text, false, false);
}

void AddCaption(const CQuillNote& note, PageFragments& f, std::string& plainHead) {
    CaptionInfo caption{};
    // With no caption, every caption field stays empty. An empty caption still emits a rule that
    // hides the caption element.
    if (!note.GetCaption(caption))
        return;
    if (caption.text.empty()) {
        f.captionRule = " #pvx_caption { display:none;} ";
        return;
    }
    f.captionText = EncodeHtmlChars(caption.text);
    // Example: a caption at (40, 30) with the mat's offset (dx, dy) = (20, 10) gives "left: 60px;
    // top: 40px".
    f.captionRule = " #pvx_caption { left: " + Num(Add(caption.x, f.dx)) +
                    "px; top: " + Num(Add(caption.y, f.dy)) + "px; z-index:1; border:1px solid;} ";
    f.captionBlock =
        " <div class='pvx_caption' id='pvx_caption'><pre>" + CaptionHtml(caption.text) + "</pre></div> ";
    // The caption's plain text is returned separately so that FromNote can put it in front of the
    // tags' text.
    plainHead = BlankHtmlSpecialChars(caption.text) + " ";
}

void AddTags(CQuillNote& note, uint32_t calloutRgb, bool exportPage, PageFragments& f) {
    const int32_t count = note.GetTagCount();
    for (int32_t i = 0; i < count; ++i) {
        TagInfo tag{};
        // A tag that cannot be read is skipped, but later tags keep their own index i, so the
        // element ids follow the note's numbering and may have gaps.
        if (!note.GetTag(i, tag))
            continue;
        const int32_t x = Add(tag.x, f.dx);
        const int32_t y = Add(tag.y, f.dy);
        f.tagRules += "#pvx_" + Num(i) + " { left: " + Num(x) + "px; top: " + Num(y) +
                      "px; z-index:1; border:1px solid;} ";
        f.tagBlocks +=
            "<div class='pvx_tag' id='pvx_" + Num(i) + "'><pre>" + CaptionHtml(tag.text) + "</pre></div> ";
        f.plainText += BlankHtmlSpecialChars(tag.text) + " ";
        // Only rectangular regions get a pointer; any other tag gets just its box and its text.
        if (tag.region.type != RegionKindRect)
            continue;
        // The centre uses integer halves. Example: left 100, width 50, top 20, height 31 gives
        // (125, 35).
        const int32_t cx = Add(tag.region.left, tag.region.width / 2);
        const int32_t cy = Add(tag.region.top, tag.region.height / 2);
        // The page size passed is the picture's size moved by the mat's offset, like every other
        // position here.
        f.pointerScripts += PointerScript(i, Add(f.width, f.dx), Add(f.height, f.dy), x, y, Add(cx, f.dx),
                                          Add(cy, f.dy), static_cast<int32_t>(calloutRgb), exportPage);
    }
}

int64_t FileBirthOrModifyTime(const std::string& path) {
    struct statx sx {};
    // If statx fails, for example because the file is missing, the result is -1, which
    // FileDateText turns into an empty text.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return -1;
    // The birth time is used only when the filesystem reports one and it is non-zero; otherwise
    // the modification time is used.
    if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0)
        return sx.stx_btime.tv_sec;
    return sx.stx_mtime.tv_sec;
}

} // namespace

std::string ColorStyle(bool transparent, uint32_t backgroundRgb, uint32_t textRgb) {
    if (transparent)
        return "background-color:; color:#" + Hex6(textRgb) + ";";
    return "background-color:#" + Hex6(backgroundRgb) + "; color:#" + Hex6(textRgb) + ";";
}

std::string PointerScript(int32_t i, int32_t pageWidth, int32_t pageHeight, int32_t x, int32_t y, int32_t cx,
                          int32_t cy, int32_t colorRgb, bool exportPage) {
    static const std::string kNs = "document.createElementNS('http://www.w3.org/2000/svg', ";
    const std::string opening =
        std::string("<div nowrap id=\"%d_c\" style=\"left: 0px; top: 0px; width:%dpx; "
                    "height:%dpx") +
        (exportPage ? "" : ";") +
        "\"> <script> if (navigator.appName ==\"Netscape\" || navigator.appName "
        "==\"Opera\") { ";
    const std::string vector =
        "var svg = " + kNs + "'svg'); svg.setAttribute('height', '%d'); var line = " + kNs +
        "'line'); line.setAttribute('x1', '%d'); line.setAttribute('y1', '%d'); line.setAttribute('x2', "
        "'%d'); "
        "line.setAttribute('y2', '%d'); line.setAttribute('stroke', '#%.6x'); line.setAttribute('style', "
        "'display: block'); var defs = " +
        kNs + "'defs'); var marker = " + kNs + "'marker'); var line2 = " + kNs +
        "'polyline'); marker.setAttribute('id', 'Triangle'); marker.setAttribute('viewBox', '0 0 10 10'); "
        "marker.setAttribute('markerUnits', 'strokeWidth'); marker.setAttribute('markerWidth', '6'); "
        "marker.setAttribute('markerHeight', '6'); marker.setAttribute('orient', 'auto'); "
        "marker.setAttribute('refX', '1'); marker.setAttribute('refY', '5'); line2.setAttribute('points', "
        "'0,0 10,5 0,10 1,5'); line2.setAttribute('fill', '#%.6x'); marker.appendChild(line2); "
        "defs.appendChild(marker); svg.appendChild(defs); line.setAttribute('marker-end', 'url(#Triangle)'); "
        "svg.appendChild(line); document.getElementById(\"%d_c\").appendChild(svg)";
    // In the script, browsers that report the Netscape or Opera name get the SVG line built above;
    // any other browser gets a VML line inserted into the "pvx_group" element.
    const std::string other =
        "; }else{document.getElementById(\"pvx_group\").insertAdjacentHTML(\"afterBegin\", '<v:line "
        "from=\"%d,%d\" to=\"%d,%d\" style=\"position:absolute; z-index:1; display:block; Filter: "
        "Glow(Color=#FDFFE4, Strength=2)\" strokecolor=\"#%.6x\"><v:stroke endarrow=\"block\"/></v:line>') } "
        "</script></div>";
    // The sixteen arguments fill the placeholders in order: the div id, width and height; the SVG
    // height, which is the larger of y and cy plus 5 (y 40 and cy 120 give 125); the line's ends;
    // the stroke and marker colours; the id again; and then the VML line's ends and colour.
    const std::vector<Arg> args = {Arg::Number(i),          Arg::Number(pageWidth),
                                   Arg::Number(pageHeight), Arg::Number(Add(std::max(y, cy), 5)),
                                   Arg::Number(x),          Arg::Number(y),
                                   Arg::Number(cx),         Arg::Number(cy),
                                   Arg::Number(colorRgb),   Arg::Number(colorRgb),
                                   Arg::Number(i),          Arg::Number(x),
                                   Arg::Number(y),          Arg::Number(cx),
                                   Arg::Number(cy),         Arg::Number(colorRgb)};
    std::string out;
    TemplateFormatter::Fill(opening + vector + other, args, out);
    return out;
}

std::string FileDateText(const std::string& path) {
    const int64_t seconds = FileBirthOrModifyTime(path);
    // A negative time means the file's times could not be read.
    if (seconds < 0)
        return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // If the time cannot be converted, the result is empty as well.
    if (!gmtime_r(&t, &utc))
        return {};
    char text[32];
    // The day and month get two digits each, and the year is padded to at least four characters.
    std::snprintf(text, sizeof text, "%.2d.%.2d.%4d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    return text;
}

std::string LabelText(const std::string& fullPath, const CQuillNote* note, const LabelParts& parts,
                      bool captionEvenWhenEmpty) {
    std::string label;
    // The caption part needs a note. With captionEvenWhenEmpty, an absent or empty caption still
    // adds an empty line ending in "<br>".
    if (parts.caption && note) {
        CaptionInfo caption{};
        const bool has = note->GetCaption(caption);
        if (captionEvenWhenEmpty || (has && !caption.text.empty()))
            label += CaptionHtml(QuotesToBackquotes(has ? caption.text : std::string())) + "<br>";
    }
    if (parts.date) {
        const std::string date = FileDateText(fullPath);
        // A date that cannot be read is left out together with its line break.
        if (!date.empty())
            label += date + "<br>";
    }
    // The file name part has no "<br>" after it, so it always ends the label.
    if (parts.file)
        label += EncodeHtmlChars(QuotesToBackquotes(GetTitlePart(fullPath)) + ".jpg");
    return label;
}

bool PageFragments::Build(const std::string& fullPath, bool exportPage, const LabelParts& label,
                          PageFragments& f) {
    // The record is reset first, so a false return leaves it empty.
    f = {};
    std::string bytes;
    QSize size;
    // A zero width or height is refused here, before either is used as the page size.
    if (!platform::ReadWholeFile(fullPath, bytes) || !platform::Image::ReadJpegSize(bytes, size) ||
        size.isEmpty())
        return false;
    CQuillNote note;
    if (!note.LoadFromBytes(bytes, false))
        return false;
    FromNote(note, size.width(), size.height(), PageStyle::FromNote(note), exportPage, f);
    // Only the gallery page form gets a label; the single-picture form leaves it empty.
    if (!exportPage) {
        note.SetDisplaySize(f.width, f.height);
        f.label = LabelText(fullPath, &note, label, false);
    }
    return true;
}

void PageFragments::FromNote(const CQuillNote& source, int32_t width, int32_t height, const PageStyle& style,
                             bool exportPage, PageFragments& f) {
    f = {};
    // The note is copied because SetDisplaySize changes it and the caller's note is const.
    CQuillNote note = source;
    f.width = width;
    f.height = height;
    note.SetDisplaySize(f.width, f.height);

    // Example: a style colour of 0x000000FF (red in 0x00BBGGRR) becomes 0xFF0000 after the swap
    // and prints as "ff0000".
    f.tagColorStyle =
        ColorStyle(style.transparentTags, SwapRedBlue(style.tagBack), SwapRedBlue(style.tagText));
    f.captionColorStyle = ColorStyle(style.transparentCaption, SwapRedBlue(style.captionBack),
                                     SwapRedBlue(style.captionText));
    const RECT matte = note.GetMatte();
    // Example: a mat running from left -30 to right 170 and starting at top -10 gives dx 30, dy 10
    // and a mat width of 200, so everything moves right and down inside the mat.
    f.dx = Add(0, -static_cast<int64_t>(matte.left));
    f.dy = Add(0, -static_cast<int64_t>(matte.top));
    f.matteWidth = Add(matte.right, -static_cast<int64_t>(matte.left));
    f.matteHeight = Add(matte.bottom, -static_cast<int64_t>(matte.top));
    f.matteColor = static_cast<int32_t>(SwapRedBlue(style.matte));

    std::string plainHead;
    AddCaption(note, f, plainHead);
    AddTags(note, SwapRedBlue(style.callout), exportPage, f);
    // The caption's text comes before the tags' text in the plain text.
    f.plainText = plainHead + f.plainText;

    f.tagFont = style.tagFont.GetCssStyle();
    // The absolute value is taken in 64 bits, so even the most negative height gives a value that
    // Add clamps rather than one that overflows.
    f.tagFontHeight = Add(0, std::abs(static_cast<int64_t>(style.tagFont.GetHeight())));
    // The caption's font style starts with zero padding and margin, ahead of the font's own CSS.
    f.captionFont = "padding: 0px;margin:0;" + style.captionFont.GetCssStyle();
}
