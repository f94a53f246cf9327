// Reads outside bytes as a classic blog service's Atom 0.3 blog list, and the same bytes as a post's
// HTML on its way into an Atom entry. A list is refused or gives blogs whose fields are plain texts;
// a fragment is refused or comes back in a form that checks again unchanged.

#include "annotation/XmlTreeDoc.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/AtomEntry.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BloggerAPIProvider.h"
#include "publish/core/XhtmlFragment.h"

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

    auto client = std::make_shared<BloggerAPIProvider>();
    if (const auto blogs = client->ParseBlogsFeed(text)) {
        for (int i = 0; i < blogs->GetCount(); ++i) {
            const Blog* blog = blogs->GetBlog(i);
            Check(blog != nullptr && blog->GetOwner() == client.get());
            (void)blog->GetId();
        }
        Check(blogs->GetBlog(blogs->GetCount()) == nullptr);
    }

    std::string normal;
    if (XhtmlFragment::Normalize(text, normal)) {
        std::string again;
        Check(XhtmlFragment::Normalize(normal, again) && again == normal);
        AtomEntry entry;
        for (char c : text.substr(0, 64)) {
            if (c != '\0')
                entry.title += c;
        }
        entry.html = normal;
        std::string xml;
        Check(entry.Build(xml));
        XmlTreeDoc doc;
        Check(LoadAnswerXml(xml, doc));
    }
    return 0;
}
