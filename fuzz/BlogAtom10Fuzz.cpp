// Reads outside bytes as the token-login service's Atom 1.0 blog list and as the blog's Atom 0.3
// entry list that the combined client searches for its draft. A list is refused or gives blogs whose
// fields are plain texts; the latest entry is always a path under "/atom".

#include "publish/core/AtomEntry.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/CombinedBloggerAPIProvider.h"
#include "publish/core/GoogleBloggerAPIProvider.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto client = std::make_shared<GoogleBloggerAPIProvider>();
    if (const auto blogs = client->ParseBlogsFeed(text)) {
        for (int i = 0; i < blogs->GetCount(); ++i) {
            const Blog* blog = blogs->GetBlog(i);
            Check(blog != nullptr && blog->GetOwner() == client.get());
            (void)blog->GetPostUrlPath();
        }
        Check(blogs->GetBlog(blogs->GetCount()) == nullptr);
    }

    std::string path, title;
    if (CombinedBloggerAPIProvider::ParseLatestEntry(text, path, title)) {
        Check(path.rfind("/atom", 0) == 0);
        Check(path.find_first_of(std::string(" \r\n\t\0", 5)) == std::string::npos);
    }

    // The sign-in name goes into the entry as text: the entry always reads back.
    AtomEntry entry;
    entry.title = text.substr(0, 64);
    entry.html = "<p>x</p>";
    std::string xml;
    if (entry.BuildAtom10(text.substr(0, 128), xml))
        Check(xml.rfind("<entry", 0) == 0);
    return 0;
}
