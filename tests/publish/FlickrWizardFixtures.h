/*
 * Stands up a local https server that plays the photo-sharing service for the wizard tests, and
 * points the program's service hosts, trusted CA, API key and shared secret at it. It also gives
 * helpers for JPEG bytes, files and the program's photo index. Site sends each raw request through
 * Answer in a fixed order: a held reply when a stall flag matches, then a reply stored by Serve,
 * then a red square for any other image path, and last the service's own answer. Site's lock
 * guards the stored replies and the stall count, and Answer reads the flags under it. The
 * service's lock guards its photos, sets and tokens, and AddPhoto, AddSet and SignIn take it.
 */
#pragma once

// The photo-sharing service of the tests on a local https server, with the program's hosts and
// trust pointed at it, plus the pictures it serves at /img/ and the prompts the wizard shows.

#include "annotation/CQuillNote.h"
#include "app/document/DocumentPrompts.h"
#include "index/CFilesDB.h"
#include "platform/SecretStore.h"
#include "publish/core/FlickrSettings.h"
#include "publish/core/ServiceSettings.h"

#include "app/document/DocumentTestSupport.h"
#include "core/PhotoShareService.h"
#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace flickrtest {

// The row callback fills every byte of each row it is given with gray, so the picture is flat:
// Jpeg(40, 30) is a 40x30 RGB image of value 120 on all channels, encoded at quality 85.
inline std::string Jpeg(int width, int height, unsigned char gray = 120) {
    return pvtest::EncodeJpegRows(width, height, 3, JCS_RGB, 85,
                                  [gray](int, std::vector<unsigned char>& row) { std::fill(row.begin(), row.end(), gray); });
}

inline std::string RedJpeg(int side) {
    return pvtest::EncodeJpegRows(side, side, 3, JCS_RGB, 95, [](int, std::vector<unsigned char>& row) {
        // Steps three bytes at a time and paints each pixel (230, 10, 10). This relies on the
        // three-channel JCS_RGB rows holding whole triples.
        for (std::size_t i = 0; i < row.size(); i += 3) {
            row[i] = 230;
            row[i + 1] = 10;
            row[i + 2] = 10;
        }
    });
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes exact, and an existing file is replaced. The temporary stream's
    // state is never checked, so a failed open passes silently.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    // Reads the file whole as raw bytes. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The service plus the files it serves at "/img/<name>"; a missing file is a red square JPEG.
struct Site {
    pvtest::PhotoShareService service;
    std::mutex lock;
    std::map<std::string, pvtest::HttpReply> files; // path -> reply
    // Each stall flag makes Answer hold back one kind of request: uploads, image fetches, or the
    // set-list query.
    bool stallUploads = false;
    bool stallImages = false;
    bool stallQueries = false;
    // Counts the requests held so far. It is written in Answer and read through Stalled, both
    // under lock.
    int stalled = 0;
    // Declared last, so it is the first member destroyed.
    std::unique_ptr<pvtest::LocalHttpsServer> server;

    Site() {
        // Ignores SIGPIPE for the whole process, so writing to a socket the client has already
        // closed cannot kill the run.
        std::signal(SIGPIPE, SIG_IGN);
        // The handler captures this, so a Site must stay where it was built. Every request goes
        // through Answer.
        server = std::make_unique<pvtest::LocalHttpsServer>(pvtest::LocalHttpsServer::Kind::Https,
                                                            [this](const std::string& r) { return Answer(r); });
        // Read after the server exists, because the address carries the port it opened.
        const std::string host = Host();
        for (const char* name : {ServiceSettings::kPhotoApiHost, ServiceSettings::kPhotoAuthHost,
                                 ServiceSettings::kPhotoWebHost, ServiceSettings::kPhotoImageHost})
            ServiceSettings::WriteHost(name, host);
        // Trusts the test CA, which the program needs to accept this server's certificate.
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
        FlickrSettings::WriteApiKey(pvtest::kPhotoApiKey);
        FlickrSettings::WriteSharedSecret(pvtest::kPhotoSecret);
        // Image addresses the service hands out point at /img/ on this server, where Answer serves
        // stored replies or the red default.
        service.imageBase = "https://" + host + "/img/";
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    // How many requests the site has held so far (a stall flag was set when they came).
    int Stalled() {
        std::lock_guard<std::mutex> guard(lock);
        return stalled;
    }

    pvtest::HttpReply Answer(const std::string& request) {
        // The target is the text between the first and second spaces of the request line. For
        // example, "GET /img/a.jpg?x=1 HTTP/1.1" gives the target "/img/a.jpg?x=1", and the path
        // "/img/a.jpg" once the query is cut off.
        const std::string target = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) -
                                                                            request.find(' ') - 1);
        const std::string path = target.substr(0, target.find('?'));
        {
            std::lock_guard<std::mutex> guard(lock);
            // A request counts as an image when its path starts with /img/, /7/ or /3/. rfind at
            // position 0 is a prefix test.
            const bool image = path.rfind("/img/", 0) == 0 || path.rfind("/7/", 0) == 0 || path.rfind("/3/", 0) == 0;
            if (image && stallImages) {
                ++stalled;
                // The headers promise 100000 bytes of body, but no body follows.
                return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n", 0};
            }
            if (path == "/services/upload/" && stallUploads) {
                ++stalled;
                // Only a status line, with no blank line ending the headers.
                return {"HTTP/1.1 200 OK\r\n", 0};
            }
            // Only the set-list call is held; every other REST call is answered.
            if (path == "/services/rest/" && stallQueries && pvtest::ParseCall(request).method() == "flickr.photosets.getList") {
                ++stalled;
                return {"HTTP/1.1 200 OK\r\n", 0};
            }
            // Stored replies win over the red default and over the service.
            const auto it = files.find(path);
            if (it != files.end())
                return it->second;
            if (image)
                return pvtest::MakeReply(200, "image/jpeg", RedJpeg(75));
        }
        // Runs outside Site's lock, so the service's answer does not hold the lock that Serve and
        // Stalled need.
        return service.Answer(request);
    }

    // Signs the program in as the service's user, as a stored token does.
    void SignIn() {
        // The token is taken under the service's lock and stored only after that lock is released.
        std::string token;
        {
            std::lock_guard<std::mutex> guard(service.lock);
            token = service.StoreToken();
        }
        platform::StoreSecret("", "Token", token);
    }

    // A photo of the service, with its notes; its bytes are served at the original size.
    std::string AddPhoto(const std::string& title, const std::string& description = {},
                         std::vector<pvtest::PhotoShareService::Note> notes = {}) {
        std::lock_guard<std::mutex> guard(service.lock);
        pvtest::PhotoShareService::Photo photo;
        photo.id = service.Next("900");
        photo.secret = service.Next("s");
        photo.title = title;
        photo.description = description;
        photo.notes = std::move(notes);
        service.photos.push_back(photo);
        // The id is returned so callers can serve /img/<id>_Original.jpg and list the photo in a
        // set.
        return photo.id;
    }

    void AddSet(const std::string& id, const std::string& title, const std::vector<std::string>& photos) {
        std::lock_guard<std::mutex> guard(service.lock);
        // The first photo becomes the set's primary. An empty list leaves the primary empty.
        service.sets.push_back({id, title, "", photos.empty() ? std::string() : photos[0], photos});
    }

    void Serve(const std::string& path, pvtest::HttpReply reply) {
        std::lock_guard<std::mutex> guard(lock);
        // Replaces any earlier reply stored for the same path.
        files[path] = std::move(reply);
    }
};

using doctest::Prompts;
using pvtest::ModalDriver;

// The program's photo index on the test's own data folder, once per process.
inline CFilesDB& OpenIndex() {
    // The static initializer runs once per process. It sets the data folder before Initialize, so
    // the index is created in the scratch folder.
    static bool opened = [] {
        GetFilesDB().SetDataFolder(pvtest::MakeScratchDir("data") + "/");
        GetFilesDB().Initialize();
        return true;
    }();
    (void)opened;
    return GetFilesDB();
}

inline std::vector<HistoryRecord> History(const std::string& path) {
    // Returns the rows GetHistory fills for path; an empty vector when it adds none.
    std::vector<HistoryRecord> rows;
    GetFilesDB().GetHistory(path, rows);
    return rows;
}

} // namespace flickrtest
