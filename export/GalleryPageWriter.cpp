/*
 * Fills the gallery templates with positional arguments. Each page method builds the picture's
 * PageFragments, lays out the argument list in the exact order its template's placeholders expect,
 * and hands it to GalleryTemplates::Fill for that page kind. The style, matte and body groups are
 * appended by shared helpers, so every page kind places them in the same relative order. The index
 * is an HTML table of linked thumbnails, built row by row from IndexCell entries and filled into
 * the index template.
 */
#include "export/GalleryPageWriter.h"

#include "annotation/CQuillNote.h"
#include "export/GallerySettings.h"
#include "export/core/TextConversions.h"

namespace {

using Arg = TemplateArg;

// Wraps a string as a text argument for Fill.
Arg T(const std::string& s) {
    return Arg::Text(s);
}

// Wraps a 32-bit value as a number argument for Fill.
Arg N(int32_t v) {
    return Arg::Number(v);
}

// The arguments every page takes in the same order, from the tag rules to the caption font height
// and offsets.
void AppendStyle(std::vector<Arg>& a, const PageFragments& f) {
    a.insert(a.end(), {T(f.tagRules), T(f.tagColorStyle), T(f.tagFont), T(f.captionRule),
                       T(f.captionColorStyle), T(f.captionFont), N(f.tagFontHeight), N(f.dx), N(f.dy)});
}

// Appends the matte width, height and colour, in that order.
void AppendMatte(std::vector<Arg>& a, const PageFragments& f) {
    a.insert(a.end(), {N(f.matteWidth), N(f.matteHeight), N(f.matteColor)});
}

// Appends the body group, led by the picture's percent-encoded relative path, with the plain text,
// size and tag, pointer-script and caption blocks after it.
void AppendBody(std::vector<Arg>& a, const PageFragments& f, const std::string& relativePath) {
    a.insert(a.end(), {T(PercentEncodePath(relativePath)), T(f.plainText), N(f.width), N(f.height),
                       T(f.tagBlocks), T(f.pointerScripts), T(f.captionBlock)});
}

std::string Url(const std::string& name) {
    return PercentEncodePath(name);
}

} // namespace

// The image pages take their label parts from the *ForImage settings; a false result from Build
// makes every page writer return an empty text.
bool GalleryPageWriter::Fragments(const GalleryPicture& picture, bool exportPage, PageFragments& f) const {
    const LabelParts label{m_settings.UseCaptionForImage, m_settings.UseDateForImage,
                           m_settings.UseFileForImage};
    return PageFragments::Build(picture.fullPath, exportPage, label, f);
}

std::string GalleryPageWriter::WriteExportPage(const GalleryPicture& picture) const {
    PageFragments f;
    if (!Fragments(picture, true, f))
        return {};
    return ExportPageText(m_templates, f, picture.relativePath);
}

std::string GalleryPageWriter::ExportPageText(const GalleryTemplates& templates, const PageFragments& f,
                                              const std::string& relativePath) {
    // The caption text goes in twice, filling the template's first two placeholders; the
    // single-picture page has no delay or navigation links.
    std::vector<Arg> a = {T(f.captionText), T(f.captionText)};
    AppendStyle(a, f);
    AppendMatte(a, f);
    AppendBody(a, f, relativePath);
    return templates.Fill(GalleryTemplates::Export, a);
}

std::string GalleryPageWriter::WriteFirstPage(const GalleryPicture& picture, const std::string& next) const {
    PageFragments f;
    if (!Fragments(picture, false, f))
        return {};
    // Delay is scaled by 1000 (5 becomes 5000), followed by the next page's URL; these come before
    // the style group.
    std::vector<Arg> a = {T(f.captionText), T(f.captionText), N(m_settings.Delay * 1000), T(Url(next))};
    AppendStyle(a, f);
    // The first page links only to the index and the next page, since nothing comes before it.
    a.insert(a.end(), {T(Url(m_settings.IndexName)), T(Url(next))});
    AppendMatte(a, f);
    AppendBody(a, f, picture.relativePath);
    a.push_back(T(f.label));
    return m_templates.Fill(GalleryTemplates::First, a);
}

std::string GalleryPageWriter::WriteMiddlePage(const GalleryPicture& picture, const std::string& previous,
                                               const std::string& next) const {
    PageFragments f;
    if (!Fragments(picture, false, f))
        return {};
    std::vector<Arg> a = {T(f.captionText), T(f.captionText), N(m_settings.Delay * 1000), T(Url(next))};
    AppendStyle(a, f);
    // A middle page links to the index, the previous page and the next page, in that order.
    a.insert(a.end(), {T(Url(m_settings.IndexName)), T(Url(previous)), T(Url(next))});
    AppendMatte(a, f);
    AppendBody(a, f, picture.relativePath);
    a.push_back(T(f.label));
    return m_templates.Fill(GalleryTemplates::Middle, a);
}

std::string GalleryPageWriter::WriteLastPage(const GalleryPicture& picture,
                                             const std::string& previous) const {
    PageFragments f;
    if (!Fragments(picture, false, f))
        return {};
    // The last page takes no delay and no next URL, only the index and previous links after the
    // style group.
    std::vector<Arg> a = {T(f.captionText), T(f.captionText)};
    AppendStyle(a, f);
    a.insert(a.end(), {T(Url(m_settings.IndexName)), T(Url(previous))});
    AppendMatte(a, f);
    AppendBody(a, f, picture.relativePath);
    a.push_back(T(f.label));
    return m_templates.Fill(GalleryTemplates::Last, a);
}

std::string GalleryPageWriter::IndexRows(const std::vector<IndexCell>& cells) const {
    // Columns below 1 count as 1; with 0 the row loop would never advance.
    const std::size_t columns = static_cast<std::size_t>(m_settings.Columns < 1 ? 1 : m_settings.Columns);
    const LabelParts parts{m_settings.UseCaptionForThumbnail, m_settings.UseDateForThumbnail,
                           m_settings.UseFileForThumbnail};
    std::string rows;
    // Cells are cut into rows of columns cells: 5 cells at 2 columns give rows of cells 0–1, 2–3
    // and 4, and the short last row is not padded.
    for (std::size_t first = 0; first < cells.size(); first += columns) {
        rows += "<tr>";
        for (std::size_t s = first; s < cells.size() && s < first + columns; ++s) {
            const IndexCell& cell = cells[s];
            CQuillNote note;
            // The note is read only when thumbnails show captions; an unreadable note passes a
            // null note to LabelText.
            const bool haveNote = parts.caption && note.LoadFromFile(cell.picture, false);
            const std::string label = LabelText(cell.picture, haveNote ? &note : nullptr, parts, true);
            // When captions are wanted but no note was read, a line break leads the label.
            const std::string caption = parts.caption && !haveNote ? "<br>" : "";
            rows += "<TD><A HREF=\"" + Url(cell.page) + "\"><IMG SRC=\"" + Url(cell.thumbnail) +
                    "\" BORDER=\"0\"></A><div><A HREF=\"" + Url(cell.page) + "\">" + caption + label +
                    "</A></div></TD>";
        }
        rows += "</tr>";
    }
    return rows;
}

std::string GalleryPageWriter::IndexText(const std::vector<IndexCell>& cells) const {
    const std::string title = EncodeHtmlChars(m_settings.IndexTitle);
    // Without cells the first-page link is empty.
    const std::string first = cells.empty() ? std::string() : Url(cells.front().page);
    // Columns goes to the template unclamped, unlike the row layout above.
    const std::vector<Arg> a = {T(title), T(title), T(first), T(IndexRows(cells)), N(m_settings.Columns)};
    return m_templates.Fill(GalleryTemplates::Index, a);
}
