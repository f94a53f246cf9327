#pragma once

#include "publish/core/HTTPBloggerAPIProvider.h"

#include <string>

// The client of a blog account of kind 2 (and every unknown kind): posts through the Atom interface
// and, when the service refuses the post because it blocked the blog (409 naming the unlock page),
// deletes the draft copy the service kept (telling the user through m_notice when it cannot) and posts
// again through the web form.
class CombinedBloggerAPIProvider : public HTTPBloggerAPIProvider {
public:
    bool PostEntry(Blog* blog, const std::string& title, const std::string& text,
                   const std::string& mergedThumbUrl, const std::string& mergedUrl,
                   const std::string& plainUrl, const std::string& html) override;

    // The path (from "/atom" on) and title of the blog's entry created last; empty when none.
    std::string GetLatestEntryPath(Blog* blog, std::string* latestTitle = nullptr);
    // Deletes the blog's latest entry when its title is the refused post's title; false otherwise.
    bool DeleteLatestEntry(Blog* blog, const std::string& title);

    // The latest entry of an Atom 0.3 feed: the first link's path from "/atom" on, and the title.
    // False when the feed cannot be read or no entry has a link under "/atom" and a creation date.
    static bool ParseLatestEntry(const std::string& feed, std::string& path, std::string& title);
    // The text of the notice shown when the draft copy stays.
    static std::string DraftNoticeText();
    static std::string ServiceName();

    static constexpr const char* kDraftNoticeTitle = "Failed to delete post in draft";
    // Setting in the "Services" group: the service's name shown to the user.
    static constexpr const char* kServiceNameSetting = "BlogServiceName";
};
