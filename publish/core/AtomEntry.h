#pragma once

#include <ctime>
#include <string>

// An Atom 0.3 entry for a blog post, written with the XML writer under a table for & < > " '. The
// post's HTML becomes the children of the entry's XHTML div after XhtmlFragment has checked it.
struct AtomEntry {
    std::string title;        // UTF-8, written HTML-encoded as the escaped title
    std::time_t issued = 0;   // written in UTC
    std::string generatorUrl; // the product's address
    std::string html;         // the post body

    // False (out empty) when the HTML is malformed.
    bool Build(std::string& out) const;
    // The same post as an Atom 1.0 entry: a text title, the HTML as the XHTML content and the author
    // (a fixed name and authorEmail). Without the XML declaration, on one line.
    bool BuildAtom10(const std::string& authorEmail, std::string& out) const;

    static constexpr const char* kAtom10Namespace = "http://www.w3.org/2005/Atom";
    static constexpr const char* kAuthorName = "Plumavista User";
    static constexpr const char* kAtom03Namespace = "http://purl.org/atom/ns#";
    static constexpr const char* kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
};
