#pragma once

#include <memory>
#include <string>

class APIProvider;
class Post;

// One blog of a signed-in account, as its service listed it. The owner is the client that listed it.
class Blog {
public:
    bool SetPostUrl(const std::string& url);
    bool SetSelfUrl(const std::string& url);
    bool SetUrl(const std::string& url);
    bool SetTitle(const std::string& title);
    void SetId(const std::string& id) { m_id = id; }
    void SetOwner(std::shared_ptr<APIProvider> owner) { m_owner = std::move(owner); }

    std::string GetTitle() const { return m_title; }
    std::string GetUrl() const { return m_url; }
    std::string GetPostUrl() const { return m_postUrl; }
    std::string GetSelfUrl() const { return m_selfUrl; }
    APIProvider* GetOwner() const { return m_owner.get(); }

    // The id, or the last segment of the post address's path (/atom/1234 gives 1234; a path with
    // only one segment gives an empty id).
    std::string GetId() const;
    // The path of the post address; empty when the address cannot be parsed.
    std::string GetPostUrlPath() const;
    // The owner's Publish; false without an owner.
    bool Publish(Post* post);
    void SetConfirmCallback(bool (*callback)(void*, std::string&, std::string&), void* userData);

private:
    std::string m_id;
    std::string m_postUrl;
    std::string m_selfUrl;
    std::string m_url;
    std::string m_title;
    std::shared_ptr<APIProvider> m_owner;
};
