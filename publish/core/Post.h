#pragma once

#include <string>

// One publication: its title, the user's text and the two upload copies of the picture.
class Post {
public:
    bool SetTitle(const std::string& value) { return Set(m_title, value); }
    bool SetText(const std::string& value) { return Set(m_text, value); }
    bool SetImagePath(const std::string& value) { return Set(m_imagePath, value); }
    bool SetMergedImagePath(const std::string& value) { return Set(m_mergedImagePath, value); }

    std::string GetTitle() const { return m_title; }
    std::string GetText() const { return m_text; }
    std::string GetImagePath() const { return m_imagePath; }
    std::string GetMergedImagePath() const { return m_mergedImagePath; }

private:
    // An empty value is ignored.
    static bool Set(std::string& member, const std::string& value) {
        if (value.empty())
            return false;
        member = value;
        return true;
    }

    std::string m_title;
    std::string m_text;
    std::string m_imagePath;
    std::string m_mergedImagePath;
};
