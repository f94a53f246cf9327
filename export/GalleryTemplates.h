#pragma once

#include "export/core/TemplateFormatter.h"

#include <string>
#include <vector>

// The five page templates of a gallery, read from the shipped files and checked once against the
// argument lists the page writers fill, before anything of the gallery is written.
class GalleryTemplates {
public:
    enum Page { Index, Export, First, Middle, Last, PageCount };

    static const char* FileName(Page page);
    // The kinds of the values each template is filled with, in order.
    static const std::vector<TemplateArg::Kind>& Kinds(Page page);

    // Reads and checks every template. False at the first missing or refused one; failedPage,
    // problem (fault None for a missing file) and the file's path tell which.
    bool Load(Page& failedPage, TemplateProblem& problem, std::string& path);
    // Reads and checks one template only; false as Load.
    bool LoadPage(Page page, TemplateProblem& problem, std::string& path);
    // Takes the texts directly (tests); the same checks as Load.
    bool SetTexts(const std::vector<std::string>& texts, Page& failedPage, TemplateProblem& problem);

    // The filled page; empty when the arguments do not fit the checked template.
    std::string Fill(Page page, const std::vector<TemplateArg>& args) const;

private:
    std::string m_texts[PageCount];
};
