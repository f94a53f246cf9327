#pragma once

#include "app/boxes/CAutoFont.h"

#include <cstdint>
#include <string>

class CQuillNote;

// The fonts, colours (0x00BBGGRR) and transparency a page draws the tags and caption with.
struct PageStyle {
    CAutoFont tagFont;
    CAutoFont captionFont;
    COLORREF tagBack = 0;
    COLORREF captionBack = 0;
    COLORREF tagText = 0;
    COLORREF captionText = 0;
    COLORREF callout = 0;
    COLORREF matte = 0;
    bool transparentTags = false;
    bool transparentCaption = false;

    // The note's own style, with the stored defaults where the note has none.
    static PageStyle FromNote(const CQuillNote& note);
};

// What the label under a picture (on its page or in an index cell) is made of.
struct LabelParts {
    bool caption = false;
    bool date = false;
    bool file = false;
};

// The CSS, HTML and script pieces of one picture's page, built from the picture's note. Positions
// are in picture pixels moved by the mat's offset (dx, dy). Every text taken from the note or a
// file name is escaped for HTML here, so the templates can place them anywhere in the markup.
struct PageFragments {
    std::string captionText; // the caption, HTML-escaped
    std::string tagRules;
    std::string tagColorStyle;
    std::string tagFont;
    std::string captionRule;
    std::string captionColorStyle;
    std::string captionFont;
    int32_t tagFontHeight = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t matteWidth = 0;
    int32_t matteHeight = 0;
    int32_t matteColor = 0; // red and blue exchanged, for "%.6x"
    std::string plainText;
    int32_t width = 0;
    int32_t height = 0;
    std::string tagBlocks;
    std::string pointerScripts;
    std::string captionBlock;
    std::string label;

    // Reads the picture at fullPath (its size and note). False when it is not a readable JPEG.
    // exportPage: the single-picture page's pointer script form; label: the parts under the picture.
    static bool Build(const std::string& fullPath, bool exportPage, const LabelParts& label,
                      PageFragments& out);
    // From a note in memory: its coordinates are taken at width x height (the page's picture size);
    // the label stays empty.
    static void FromNote(const CQuillNote& note, int32_t width, int32_t height, const PageStyle& style,
                         bool exportPage, PageFragments& out);
};

// The pointer from tag i's box at (x, y) to its region's centre (cx, cy), all in page coordinates;
// pageWidth and pageHeight are the picture's size moved by the mat's offset.
std::string PointerScript(int32_t i, int32_t pageWidth, int32_t pageHeight, int32_t x, int32_t y, int32_t cx,
                          int32_t cy, int32_t colorRgb, bool exportPage);
// "background-color:#..; color:#..;" or, for a transparent box, "background-color:; color:#..;".
std::string ColorStyle(bool transparent, uint32_t backgroundRgb, uint32_t textRgb);
// "dd.mm.yyyy" in UTC of the file's birth time (its modification time where none is recorded);
// empty when the file cannot be read.
std::string FileDateText(const std::string& path);
// The label parts the picture's note and file give, in order (caption, date, file name).
std::string LabelText(const std::string& fullPath, const CQuillNote* note, const LabelParts& parts,
                      bool captionEvenWhenEmpty);
