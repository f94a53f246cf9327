#pragma once

#include "export/GalleryTemplates.h"
#include "export/PageFragments.h"

#include <string>
#include <vector>

struct GallerySettings;

// A picture of the gallery as the pages see it: where it is read from, and the path the pages
// refer to it by (relative to the gallery folder, '/' between subfolder and name).
struct GalleryPicture {
    std::string fullPath;
    std::string relativePath;
};

// One cell of the index table.
struct IndexCell {
    std::string page;      // page file name
    std::string thumbnail; // relative path of the thumbnail
    std::string picture;   // full path of the copy the label is read from
};

// Fills the page and index templates of a gallery. Page names and relative paths are
// percent-encoded per segment; texts are escaped by the fragments. Touches no window.
class GalleryPageWriter {
public:
    GalleryPageWriter(const GallerySettings& settings, const GalleryTemplates& templates)
        : m_settings(settings), m_templates(templates) {}

    // Each page text is empty when the picture or its note cannot be read.
    std::string WriteExportPage(const GalleryPicture& picture) const;
    std::string WriteFirstPage(const GalleryPicture& picture, const std::string& next) const;
    std::string WriteMiddlePage(const GalleryPicture& picture, const std::string& previous,
                                const std::string& next) const;
    std::string WriteLastPage(const GalleryPicture& picture, const std::string& previous) const;
    // The index text: one row per Columns cells; the first page is cells[0]'s (empty without cells).
    std::string IndexText(const std::vector<IndexCell>& cells) const;
    std::string IndexRows(const std::vector<IndexCell>& cells) const;

    // The single-picture page from ready fragments; relativePath is how the page refers to the picture.
    static std::string ExportPageText(const GalleryTemplates& templates, const PageFragments& f,
                                      const std::string& relativePath);

private:
    bool Fragments(const GalleryPicture& picture, bool exportPage, PageFragments& f) const;

    const GallerySettings& m_settings;
    const GalleryTemplates& m_templates;
};
