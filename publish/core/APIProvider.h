#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

class Blog;
class BlogCollection;
class Post;

// Asks the user to confirm or answer (prompt, answer); false: the user refused and the client stops.
using ConfirmCallback = bool (*)(void* userData, std::string& prompt, std::string& answer);
// Tells the user something (title, text) and returns once the user has read it.
using NoticeCallback = std::function<void(const std::string& title, const std::string& text)>;
// Upload progress in percent.
using PublishProgress = void (*)(void* userData, int percent);

// The client of one blog service. Every operation blocks; failures return false, null or an empty
// text and leave the details in the publishing error state. Clients are shared: the account, its
// blog collection and every blog keep the client alive.
class APIProvider : public std::enable_shared_from_this<APIProvider> {
public:
    virtual ~APIProvider() = default;

    // Signs in and lists the user's blogs; null on failure.
    virtual std::shared_ptr<BlogCollection> Login(const std::string& server, const std::string& path,
                                                  int port, const std::string& user,
                                                  const std::string& password) = 0;
    virtual bool Logout() { return true; }
    // Publishes one post with its pictures on the blog.
    virtual bool Publish(Blog* blog, Post* post) = 0;
    // The address of a blog's front page; empty when unknown.
    virtual std::string GetBlogUrl(const std::string& blogId) = 0;
    virtual bool PostFromFile(Blog* blog, const std::string& htmlPath, const std::string& title,
                              const std::string& text, std::string& answer) = 0;
    // The address of the service's status page; empty when none.
    virtual std::string GetStatusUrl() = 0;

    ConfirmCallback m_confirmCallback = nullptr;
    void* m_confirmUserData = nullptr;
    // Set while a publishing run can show the user a notice (may be empty).
    NoticeCallback m_notice;
    // Set from another thread to end the exchange in progress.
    const std::atomic<bool>* m_cancel = nullptr;
    PublishProgress m_uploadProgress = nullptr;
    void* m_uploadProgressData = nullptr;

protected:
    // The browser the services' web pages are asked as.
    static constexpr const char* kBrowserAgent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)";

    // The local time now: a post's date unless a test sets its own clock.
    static std::tm LocalNow() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    }
};
