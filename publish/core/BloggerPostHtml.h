#pragma once

#include <cstdint>
#include <string>

// Which service's templates a post uses.
enum class PostHtmlStyle {
    Classic, // "template_blogger.htm" with words, else "template_empty_blogger.htm"
    Token,   // as Classic, "template_blogger_nocaption.htm" for words without a caption, thumbnails
    Journal, // "template_lj.htm" with words, else "template_empty_lj.htm"; quotes become backquotes
};

// The HTML of a blog post, from a template file beside the program chosen by the style and by the
// picture's annotation. Templates are filled by the checked formatter, never as printf formats;
// every text is HTML-encoded and the picture addresses must be http(s).
class BloggerPostHtml {
public:
    static constexpr const char* kTemplate = "template_blogger.htm";
    static constexpr const char* kEmptyTemplate = "template_empty_blogger.htm";
    static constexpr const char* kNoCaptionTemplate = "template_blogger_nocaption.htm";
    static constexpr const char* kJournalTemplate = "template_lj.htm";
    static constexpr const char* kJournalEmptyTemplate = "template_empty_lj.htm";
    static constexpr int kMaxShownSide = 300;

    explicit BloggerPostHtml(PostHtmlStyle style = PostHtmlStyle::Classic) : m_style(style) {}

    // Reads the picture's size and annotation and the template that fits them. False, with step 3,
    // kind 15 and a text naming the file in the error state, when the picture cannot be read or the
    // template is missing or does not take this argument list.
    bool Prepare(const std::string& picturePath, const std::string& text);
    // The post's HTML for the uploaded addresses; false (html empty) when an address is not http(s).
    bool Fill(const std::string& plainUrl, const std::string& mergedUrl, std::string& html) const;
    // The same with the annotated copy's thumbnail address (the token style's templates show it).
    bool Fill(const std::string& plainUrl, const std::string& mergedUrl, const std::string& mergedThumbUrl,
              std::string& html) const;

    const std::string& TemplateName() const { return m_templateName; }
    int ShownWidth() const { return m_width; }
    int ShownHeight() const { return m_height; }

    // Fits a picture into 300 x 300 keeping its proportion (integer arithmetic); smaller ones stay.
    static void ShownSize(int width, int height, int& shownWidth, int& shownHeight);

private:
    std::string ChooseTemplate() const;

    PostHtmlStyle m_style;
    std::string m_picturePath;
    std::string m_text;
    std::string m_words;
    std::string m_caption;
    std::string m_templateName;
    std::string m_template;
    int m_width = 0;
    int m_height = 0;
};

// Prepare and Fill in one call; empty on failure.
std::string BuildBloggerPostHtml(const std::string& picturePath, const std::string& plainUrl,
                                 const std::string& mergedUrl, const std::string& text);
