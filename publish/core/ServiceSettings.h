#pragma once

#include <cstdint>
#include <string>

class HTTPRequest;

// A service endpoint: a host name or IPv4 address and a port (0: the https default).
struct ServiceHost {
    std::string host;
    int port = 0;
};

// The hosts of the online services. Each is a setting "host[:port]" in the group "Services"; a
// missing or malformed value reads as its default under the reserved ".example" name, so nothing
// is contacted until an installation names the real hosts. Every service is reached over https
// with verified certificates; no setting can add trust.
class ServiceSettings {
public:
    // What the program gives the clients besides the settings; tests point it at their own
    // certificate authority. Never read from the settings.
    struct Config {
        std::string extraCaFile; // PEM file of authorities trusted instead of the system's (tests)
    };

    // Setting names and their defaults.
    static constexpr const char* kGroup = "Services";
    static constexpr const char* kBlogAtomHost = "BlogAtomHost";             // blog.service.example
    static constexpr const char* kBlogWebHost = "BlogWebHost";               // www.blog.service.example
    static constexpr const char* kBlogPictureHost = "BlogPictureHost";       // pictures.blog.service.example
    static constexpr const char* kBlogStatusHost = "BlogStatusHost";         // status.blog.service.example
    static constexpr const char* kProductHost = "ProductHost";               // www.plumavista.example
    static constexpr const char* kPhotoApiHost = "PhotoApiHost";             // api.photos.service.example
    static constexpr const char* kPhotoAuthHost = "PhotoAuthHost";           // www.photos.service.example
    static constexpr const char* kPhotoWebHost = "PhotoWebHost";             // www.photos.service.example
    static constexpr const char* kPhotoImageHost = "PhotoImageHost";         // static.photos.service.example
    static constexpr const char* kBlogAccountHost = "BlogAccountHost";       // accounts.service.example
    static constexpr const char* kBlogUploadHost = "BlogUploadHost";         // upload.blog.service.example
    static constexpr const char* kJournalPictureHost = "JournalPictureHost"; // pics.journal.service.example
    static constexpr const char* kJournalDomain = "JournalDomain";           // journal.service.example
    static constexpr const char* kJournalHost = "JournalHost";               // www.journal.service.example
    static constexpr const char* kJournalStatusHost = "JournalStatusHost";   // status.journal.service.example

    // Answers kept as error texts are cut to this many bytes.
    static constexpr std::size_t kMaxErrorText = 2000;
    // Answer bodies over this many (decoded) bytes fail the request.
    static constexpr std::size_t kMaxAnswerBytes = 4u << 20;

    static void SetConfig(Config config);
    static Config GetConfig();

    // The setting's value, or its default when missing or malformed.
    static ServiceHost Host(const std::string& name);
    static std::string DefaultHost(const std::string& name);
    static bool WriteHost(const std::string& name, const std::string& value);
    // "host[:port]" with a DNS name or dotted IPv4 address and a port from 1 to 65535.
    static bool ParseHost(const std::string& text, ServiceHost& out);
    // "https://host[:port]" + path.
    static std::string Url(const ServiceHost& host, const std::string& path);

    // Aims a request at a host over https, marks it sensitive and gives it the publishing limits:
    // 15 s to connect, under 1 byte/s for 60 s fails, answers capped at kMaxAnswerBytes.
    static void Prepare(HTTPRequest& request, const ServiceHost& host);
};
