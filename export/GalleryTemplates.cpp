/*
 * Loads the five gallery page templates from the shipped files, checks each against its fixed list
 * of argument kinds, and fills a checked template on request. Load reads every file before
 * checking any, then hands the texts to SetTexts, which checks and stores them. LoadPage replaces
 * a single page. The Page enum's order matters, because it indexes m_texts, the loops and the
 * texts vector passed to SetTexts.
 */
#include "export/GalleryTemplates.h"

#include "annotation/PathsAndFiles.h"
#include "index/ShippedFiles.h"
#include "platform/AtomicFile.h"

namespace {

using K = TemplateArg::Kind;
constexpr K T = K::Text;
constexpr K N = K::Number;

} // namespace

const char* GalleryTemplates::FileName(Page page) {
    switch (page) {
    case Index:
        return "template_index.htm";
    case Export:
        return "template_export.htm";
    case First:
        return "template_image_first.htm";
    case Middle:
        return "template_image.htm";
    case Last:
    // PageCount, or any other value, falls back to the last-picture template.
    default:
        return "template_image_last.htm";
    }
}

const std::vector<TemplateArg::Kind>& GalleryTemplates::Kinds(Page page) {
    // Each list's length and order must match the arguments the matching page writer passes;
    // otherwise Fill yields empty text.
    static const std::vector<K> kIndex = {T, T, T, T, N};
    static const std::vector<K> kExport = {T, T, T, T, T, T, T, T, N, N, N, N, N, N, T, T, N, N, T, T, T};
    static const std::vector<K> kFirst = {T, T, N, T, T, T, T, T, T, T, N, N, N,
                                          T, T, N, N, N, T, T, N, N, T, T, T, T};
    static const std::vector<K> kMiddle = {T, T, N, T, T, T, T, T, T, T, N, N, N, T,
                                           T, T, N, N, N, T, T, N, N, T, T, T, T};
    static const std::vector<K> kLast = {T, T, T, T, T, T, T, T, N, N, N, T,
                                         T, N, N, N, T, T, N, N, T, T, T, T};
    switch (page) {
    case Index:
        return kIndex;
    case Export:
        return kExport;
    case First:
        return kFirst;
    case Middle:
        return kMiddle;
    case Last:
    default:
        return kLast;
    }
}

bool GalleryTemplates::Load(Page& failedPage, TemplateProblem& problem, std::string& path) {
    std::vector<std::string> texts;
    for (int p = 0; p < PageCount; ++p) {
        const Page page = static_cast<Page>(p);
        path = FindShippedFile(FileName(page));
        std::string text;
        // A file that is not found, cannot be read or is empty stops the load before anything is
        // checked or stored. problem is reset to show that no check failed.
        if (path.empty() || !platform::ReadWholeFile(path, text) || text.empty()) {
            failedPage = page;
            problem = {};
            if (path.empty())
                path = FileName(page);
            return false;
        }
        texts.push_back(std::move(text));
    }
    path.clear();
    // path stays empty on success. On a refused template it is looked up again, so the message
    // names the file of failedPage.
    if (SetTexts(texts, failedPage, problem))
        return true;
    path = FindShippedFile(FileName(failedPage));
    return false;
}

bool GalleryTemplates::LoadPage(Page page, TemplateProblem& problem, std::string& path) {
    problem = {};
    path = FindShippedFile(FileName(page));
    std::string text;
    if (path.empty() || !platform::ReadWholeFile(path, text) || text.empty()) {
        if (path.empty())
            path = FileName(page);
        return false;
    }
    // On a failed read or check, the page's previous text stays in place.
    if (!TemplateFormatter::Check(text, Kinds(page), &problem))
        return false;
    m_texts[page] = text;
    return true;
}

bool GalleryTemplates::SetTexts(const std::vector<std::string>& texts, Page& failedPage,
                                TemplateProblem& problem) {
    for (int p = 0; p < PageCount; ++p) {
        const Page page = static_cast<Page>(p);
        // A vector shorter than PageCount leaves the remaining pages empty, which fails them like
        // a missing file.
        const std::string& text = p < static_cast<int>(texts.size()) ? texts[p] : std::string();
        if (text.empty()) {
            failedPage = page;
            problem = {};
            return false;
        }
        if (!TemplateFormatter::Check(text, Kinds(page), &problem)) {
            failedPage = page;
            return false;
        }
        // Texts are stored as they pass, so a later failure leaves the earlier pages already
        // replaced.
        m_texts[p] = text;
    }
    return true;
}

std::string GalleryTemplates::Fill(Page page, const std::vector<TemplateArg>& args) const {
    std::string out;
    TemplateFormatter::Fill(m_texts[page], args, out);
    return out;
}
