/*
 * Owns the blogs of one sign-in in the order they were added and hands each the collection's
 * client as owner.
 */
#include "publish/core/BlogCollection.h"

#include "publish/core/APIProvider.h"

bool BlogCollection::SetOwner(std::shared_ptr<APIProvider> owner) {
    if (!owner)
        return false;
    m_owner = std::move(owner);
    return true;
}

bool BlogCollection::AddBlog(std::unique_ptr<Blog> blog) {
    if (!blog)
        return false;
    // The owner is copied when the blog is added, so a later SetOwner does not reach blogs already
    // added.
    blog->SetOwner(m_owner);
    m_blogs.push_back(std::move(blog));
    return true;
}

Blog* BlogCollection::GetBlog(int index) const {
    // Negative indexes and indexes past the end give null.
    return index >= 0 && index < GetCount() ? m_blogs[std::size_t(index)].get() : nullptr;
}

Blog* BlogCollection::FindBlog(const std::string& id) const {
    for (const auto& blog : m_blogs) {
        // GetId is worked out on each call, so an id taken from the post address matches too.
        if (blog->GetId() == id)
            return blog.get();
    }
    return nullptr;
}
