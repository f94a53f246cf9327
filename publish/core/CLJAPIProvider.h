#pragma once

#include "publish/core/APIProvider.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HTTPRequest;

// The client of a journal account (kind 3): signs in with the service's flat interface (form posts
// answered by name and value lines) and lists the journals the user may post to; publishes by
// uploading the picture and its annotated copy to the picture host with a challenge-response
// authentication, building the post's HTML from a template and posting the entry through the flat
// interface. Every exchange is https with verified certificates; the password travels only in the
// flat interface's bodies, never to the picture host.
class CLJAPIProvider : public APIProvider {
public:
    CLJAPIProvider();

    std::shared_ptr<BlogCollection> Login(const std::string& server, const std::string& path, int port,
                                          const std::string& user, const std::string& password) override;
    bool Logout() override { return false; }
    bool Publish(Blog* journal, Post* post) override;
    // The journal's web address; empty for an id that cannot be a host name label.
    std::string GetBlogUrl(const std::string& journalId) override;
    bool PostFromFile(Blog*, const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    std::string GetStatusUrl() override;

    // One flat-interface exchange; false (kind 4 with the status or the failure's code, kind 3 for a
    // TLS failure) unless the service answered 200.
    bool PostForm(const std::string& form, std::string& answer);
    // Posts the entry; "success" other than "ok" is kind 9, code 409, with the service's "errmsg".
    bool PostEvent(Blog* journal, const std::string& subject, const std::string& body);
    // The post's HTML from the journal templates; empty on failure.
    std::string BuildPostBody(const std::string& picturePath, const std::string& plainUrl,
                              const std::string& mergedUrl, const std::string& text);
    // A fresh challenge of the picture host; empty (kind 16 with the status for an answer other than 200).
    std::string GetChallenge();
    // "crp:" answer to a fresh challenge; empty when there is none.
    std::string MakeAuthResponse();
    // One upload attempt; the picture's address from the answer's "URL: " line.
    bool UploadPicture(const std::string& path, std::string& pictureUrl);
    // Up to 11 attempts with a pause (1 s doubling to 8 s) between them; stops at once on cancel,
    // kind 16, kind 11 or a TLS failure.
    bool UploadWithRetries(const std::string& path, std::string& pictureUrl);
    bool PutPicture(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& bytes,
                    std::string& answer);

    // The whole file, at most kMaxPictureBytes; false when it cannot be read or is larger.
    static bool ReadFileBytes(const std::string& path, std::string& bytes);
    // With separator "\n": the value of the flat answer's name and value line pairs whose name line is
    // exactly name. Otherwise: the rest of the first line that begins with name and separator.
    static std::string FindValue(const std::string& answer, const std::string& name, const std::string& separator);
    // "crp:" challenge ":" the digest of the challenge followed by the password's digest.
    static std::string AuthAnswer(const std::string& challenge, const std::string& password);

    static constexpr std::size_t kMaxPictureBytes = 20u << 20;
    static constexpr int kMaxAttempts = 11;
    static constexpr int kMaxJournals = 1000;

    // Local time of the post (tests replace it).
    std::function<std::tm()> m_localTime;
    // Pause before the second attempt, doubled up to 8 times this/1000 s (tests shorten it).
    int m_firstPauseMs = 1000;

private:
    void PrepareFlat(HTTPRequest& request) const;
    void PreparePictureHost(HTTPRequest& request) const;
    bool Cancelled() const { return m_cancel && m_cancel->load(); }
    bool PauseUnlessCancelled(int ms) const;

    std::string m_server;
    std::string m_path;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
};
