#pragma once

#include "publish/core/Blog.h"

#include <memory>
#include <string>
#include <vector>

class APIProvider;

// The blogs of one sign-in, in the service's order. It owns them; each points to the collection's
// owner, the client that listed them.
class BlogCollection {
public:
    bool SetOwner(std::shared_ptr<APIProvider> owner);
    // The blog's owner becomes the collection's owner; false for null.
    bool AddBlog(std::unique_ptr<Blog> blog);
    // Null out of range.
    Blog* GetBlog(int index) const;
    int GetCount() const { return int(m_blogs.size()); }
    // The first blog whose GetId equals the id exactly; null when none.
    Blog* FindBlog(const std::string& id) const;
    APIProvider* GetOwner() const { return m_owner.get(); }

private:
    std::vector<std::unique_ptr<Blog>> m_blogs;
    std::shared_ptr<APIProvider> m_owner;
};
