/*
 * Builds a post's HTML in two stages that must run in order. Prepare loads the picture, reads its
 * size and annotation into members, computes the shown size, then loads and checks the template
 * chosen from the style and the words. Fill formats that template with the uploaded addresses,
 * using only what Prepare left in the members. Failures in Prepare go through ContentFailure into
 * the shared publish error state, while Fill only returns false.
 */
#include "publish/core/BloggerPostHtml.h"

#include "annotation/CQuillNote.h"
#include "export/core/PublishErrorState.h"
#include "export/core/TemplateFormatter.h"
#include "export/core/TextConversions.h"
#include "index/ShippedFiles.h"
#include "platform/Image.h"
#include "publish/core/PublishFailure.h"

#include <fstream>
#include <sstream>

namespace {

using Kind = TemplateArg::Kind;

// The argument kinds each template must take, in the order Fill builds them. The full templates
// take four addresses, width, height, words, caption, links and body; the no-caption list drops
// the caption. Every other name, including both empty templates, gets the short list: two
// addresses, the size and the body.
const std::vector<Kind>& KindsOf(const std::string& name) {
    static const std::vector<Kind> full = {Kind::Text,   Kind::Text, Kind::Text, Kind::Text, Kind::Number,
                                           Kind::Number, Kind::Text, Kind::Text, Kind::Text, Kind::Text};
    static const std::vector<Kind> noCaption = {Kind::Text,   Kind::Text, Kind::Text, Kind::Text, Kind::Number,
                                                Kind::Number, Kind::Text, Kind::Text, Kind::Text};
    static const std::vector<Kind> empty = {Kind::Text, Kind::Text, Kind::Number, Kind::Number, Kind::Text};
    if (name == BloggerPostHtml::kTemplate || name == BloggerPostHtml::kJournalTemplate)
        return full;
    return name == BloggerPostHtml::kNoCaptionTemplate ? noCaption : empty;
}

// Always returns false, so Prepare can report and return in one statement; the step is set to
// content before the failure is recorded.
bool ContentFailure(const std::string& text) {
    SetPublishStep(PublishStepContent);
    ReportFailure(PublishErrorUnexpected, 0);
    SetPublishErrorText(text);
    return false;
}

// Reads the whole file through the stream buffer; only a failure to open returns false.
bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A case-insensitive prefix check only; the rest of the address is not parsed.
bool IsWebAddress(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// An address for an attribute: every character that could end the value encoded.
std::string AttributeAddress(const std::string& url) {
    return EncodeHtmlChars(url);
}

} // namespace

// Example: 600 x 400 is wider, so it becomes 300 x 400*300/600 = 200; 400 x 600 becomes 200 x 300;
// a square 500 x 500 takes the else branch and gives 300 x 300. The divisor is always the side
// above 300, so zero is never a divisor, and the 64-bit product keeps side * 300 from overflowing
// int.
void BloggerPostHtml::ShownSize(int width, int height, int& shownWidth, int& shownHeight) {
    if (width > kMaxShownSide || height > kMaxShownSide) {
        if (height < width) {
            shownWidth = kMaxShownSide;
            shownHeight = int(std::int64_t(height) * kMaxShownSide / width);
        } else {
            shownWidth = int(std::int64_t(width) * kMaxShownSide / height);
            shownHeight = kMaxShownSide;
        }
    } else {
        shownWidth = width;
        shownHeight = height;
    }
}

bool BloggerPostHtml::Prepare(const std::string& picturePath, const std::string& text) {
    m_picturePath = picturePath;
    m_text = text;
    // The source size is what both the shown size and the note's display size are based on.
    platform::Image image;
    if (!image.Load(picturePath))
        return ContentFailure("The picture cannot be read: " + picturePath);
    const int w = image.SourceSize().width();
    const int h = image.SourceSize().height();
    CQuillNote note;
    if (!note.LoadFromFile(picturePath, false))
        return ContentFailure("The picture's annotation cannot be read: " + picturePath);
    note.SetDisplaySize(w, h);

    // The words are the caption followed by each readable tag text, each with a trailing space; an
    // empty result selects an empty template. Example: caption 'Dog' and tag 'park' give 'Dog park
    // '.
    m_words.clear();
    m_caption.clear();
    CaptionInfo caption;
    if (note.GetCaption(caption) && !caption.text.empty()) {
        m_caption = caption.text;
        m_words = caption.text + " ";
    }
    for (int i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag;
        if (note.GetTag(i, tag))
            m_words += tag.text + " ";
    }
    ShownSize(w, h, m_width, m_height);

    m_templateName = ChooseTemplate();
    // The template is looked up among the shipped files by name; an empty path means it was not
    // found.
    const std::string path = FindShippedFile(m_templateName);
    if (path.empty() || !ReadWhole(path, m_template))
        return ContentFailure("The post template is missing: " + m_templateName);
    // Check runs with the kinds listed for this template name, which follow the order in which
    // Fill builds its arguments.
    if (!TemplateFormatter::Check(m_template, KindsOf(m_templateName)))
        return ContentFailure("The post template does not fit its arguments: " + m_templateName);
    return true;
}

// Only Token has a captionless template, which it uses for words without a caption; Classic uses
// the full template with an empty caption in that case.
std::string BloggerPostHtml::ChooseTemplate() const {
    switch (m_style) {
    case PostHtmlStyle::Journal:
        return m_words.empty() ? kJournalEmptyTemplate : kJournalTemplate;
    case PostHtmlStyle::Token:
        if (m_words.empty())
            return kEmptyTemplate;
        return m_caption.empty() ? kNoCaptionTemplate : kTemplate;
    case PostHtmlStyle::Classic:
        break;
    }
    return m_words.empty() ? kEmptyTemplate : kTemplate;
}

bool BloggerPostHtml::Fill(const std::string& plainUrl, const std::string& mergedUrl,
                           std::string& html) const {
    return Fill(plainUrl, mergedUrl, mergedUrl, html);
}

bool BloggerPostHtml::Fill(const std::string& plainUrl, const std::string& mergedUrl,
                           const std::string& mergedThumbUrl, std::string& html) const {
    html.clear();
    // withWords comes from the chosen template's name rather than from m_words, so it matches the
    // argument list that Check accepted.
    const bool withWords = m_templateName != kEmptyTemplate && m_templateName != kJournalEmptyTemplate;
    const bool token = m_style == PostHtmlStyle::Token;
    const bool journal = m_style == PostHtmlStyle::Journal;
    // The plain address is always required; the merged one only when words are shown, and the
    // thumbnail only in the token style.
    if (!IsWebAddress(plainUrl) || (withWords && !IsWebAddress(mergedUrl)) ||
        (token && !IsWebAddress(mergedThumbUrl)))
        return false;
    const std::string plain = AttributeAddress(plainUrl);
    const std::string merged = AttributeAddress(mergedUrl);
    // The journal's texts have their quotes turned into backquotes first.
    const auto textOf = [journal](const std::string& text) {
        return NoteTextToHtml(journal ? QuotesToBackquotes(text) : text, false, false);
    };
    const std::string body = textOf(m_text);
    std::vector<TemplateArg> args;
    if (withWords) {
        // Journal words keep their links, with quotes changed; the other styles pass the words
        // through TextWithoutLinks.
        const std::string words = journal ? QuotesToBackquotes(m_words) : TextWithoutLinks(m_words);
        args = {TemplateArg::Text(merged),
                TemplateArg::Text(plain),
                TemplateArg::Text(merged),
                TemplateArg::Text(token ? AttributeAddress(mergedThumbUrl) : merged),
                TemplateArg::Number(m_width),
                TemplateArg::Number(m_height),
                TemplateArg::Text(EncodeHtmlChars(words))};
        // The caption argument is left out only for the no-caption template, matching KindsOf.
        if (m_templateName != kNoCaptionTemplate)
            args.push_back(TemplateArg::Text(textOf(m_caption)));
        args.push_back(TemplateArg::Text(LinksOfNote(m_picturePath)));
        args.push_back(TemplateArg::Text(body));
    } else {
        args = {TemplateArg::Text(plain), TemplateArg::Text(token ? AttributeAddress(mergedThumbUrl) : plain),
                TemplateArg::Number(m_width), TemplateArg::Number(m_height), TemplateArg::Text(body)};
    }
    return TemplateFormatter::Fill(m_template, args, html);
}

// Uses the classic style, with the merged address also serving as the thumbnail; a failed Prepare
// leaves the result empty.
std::string BuildBloggerPostHtml(const std::string& picturePath, const std::string& plainUrl,
                                 const std::string& mergedUrl, const std::string& text) {
    BloggerPostHtml post;
    std::string html;
    if (post.Prepare(picturePath, text))
        post.Fill(plainUrl, mergedUrl, html);
    return html;
}
