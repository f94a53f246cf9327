#pragma once

#include "annotation/STDThread.h"

#include <atomic>
#include <memory>
#include <string>

class BlogProvider;
class CPageUpload;

// The publishing run of the blog wizard: finds the chosen blog, has the post's pictures made, publishes
// with up to 10 attempts and hands the upload page its result. It never touches a widget: everything
// goes through the page's thread-safe reporting calls. What it publishes is copied in before Start.
class UploadThread : public STDThread {
public:
    static constexpr int kMaxAttempts = 10;

    ~UploadThread() override;

    int Run() override;
    // Also aborts the exchange in progress and ends a retry pause.
    int Stop() override;

    CPageUpload* m_pPage = nullptr;
    std::shared_ptr<BlogProvider> m_provider;
    std::string m_title;
    std::string m_text;
    std::string m_blogId;

    // The publishing attempts of the last run.
    int Attempts() const { return m_attempts; }

private:
    void Publish();
    // False when the stop came first.
    bool Pause(int ms) const;
    bool Stopping() const { return m_cancel.load(); }

    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_attempts{0};
};
