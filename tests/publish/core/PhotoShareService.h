/*
 * Gives the tests a fake photo-sharing service and a fixture that starts it. Requests flow from
 * the local server's thread into PhotoShareService::Answer. Answer parses each one with ParseCall,
 * records it, checks the key and the signature with ServiceSignature, and dispatches by method
 * name to handlers that read and change the in-memory state. A sign-in needs getFrob, then
 * AuthorizeFromUrl standing in for the browser, then getToken. Uploads return tickets that
 * checkTickets later resolves to photo ids. PhotoShareServer writes the hosts, CA, key and secret
 * into the client settings, so a client reading those settings reaches this server.
 */
#pragma once

// A photo-sharing service in the test process, speaking the REST, upload and ticket protocol over
// the local https server: it checks every api_sig with its own MD5 over the sorted arguments and
// answers code 96 when it is wrong, and keeps users, tokens, frobs, sets, photos, tickets and notes
// in memory. Each test changes its state (under the lock) to make a fault.

#include "publish/core/FlickrSettings.h"
#include "publish/core/ServiceSettings.h"

#include "support/LocalHttpsServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pvtest {

// The key and secret that PhotoShareServer writes into the client settings. Answer refuses any
// other key with code 100 and signs with this secret.
inline const std::string kPhotoApiKey = "0123456789abcdef0123456789abcdef";
inline const std::string kPhotoSecret = "fedcba9876543210";

using PhotoParams = std::vector<std::pair<std::string, std::string>>;

// Returns the first value for the name, or an empty string both when the name is absent and when
// its value is empty; HasParam tells the two cases apart.
inline std::string ParamOf(const PhotoParams& params, const std::string& name) {
    for (const auto& [n, v] : params) {
        if (n == name)
            return v;
    }
    return {};
}

inline bool HasParam(const PhotoParams& params, const std::string& name) {
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

// The service's own signature: MD5 of the secret and the sorted name/value pairs.
inline std::string ServiceSignature(const std::string& secret, PhotoParams params) {
    // api_sig is dropped, so a list that already carries its signature can be checked against
    // itself.
    std::erase_if(params, [](const auto& p) { return p.first == "api_sig"; });
    // Pairs sort by name and then by value, and are joined with no separators: secret "s" with b=2
    // and a=1 hashes "sa1b2".
    std::sort(params.begin(), params.end());
    QByteArray text = QByteArray::fromStdString(secret);
    for (const auto& [n, v] : params)
        text += QByteArray::fromStdString(n + v);
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString();
}

// "a=1&b=%26" into pairs, decoded.
inline PhotoParams ParseQuery(const std::string& query) {
    PhotoParams params;
    std::size_t start = 0;
    // Runs once per '&'-separated piece. After the last piece, start passes size and the loop
    // ends; an empty query yields no pairs.
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // Only %XX sequences are decoded; a '+' stays a '+'.
        const auto decode = [](const std::string& s) {
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(s)).toStdString();
        };
        // Empty pieces, such as the one after a trailing '&', are skipped, and a piece without '='
        // gets an empty value.
        if (!pair.empty())
            params.emplace_back(decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return params;
}

struct PhotoCall {
    std::string verb;   // GET or POST
    std::string path;   // without the query
    std::string target; // as it came on the request line
    PhotoParams params; // in the order sent
    std::vector<std::string> partNames; // multipart: every part, the file too, in order
    // Name and bytes of the part that carries a filename; a later file part would replace them.
    std::string fileName;
    std::string fileBytes;
    std::string method() const { return ParamOf(params, "method"); }
};

// The request line gives the verb and the target. Query parameters come first in params, followed
// by the named multipart fields in body order. Only a POST whose head names a boundary is read as
// multipart; anything else keeps just the query.
inline PhotoCall ParseCall(const std::string& request) {
    PhotoCall call;
    const std::size_t sp1 = request.find(' ');
    const std::size_t sp2 = request.find(' ', sp1 + 1);
    call.verb = request.substr(0, sp1);
    call.target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::size_t q = call.target.find('?');
    call.path = call.target.substr(0, q);
    if (q != std::string::npos)
        call.params = ParseQuery(call.target.substr(q + 1));
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::string head = request.substr(0, headEnd);
    const std::string body = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
    const std::size_t b = head.find("boundary=");
    if (call.verb != "POST" || b == std::string::npos)
        return call;
    // The boundary value runs to the end of its header line, and each delimiter in the body is
    // "--" followed by it.
    const std::string boundary = "--" + head.substr(b + 9, head.find("\r\n", b) - b - 9);
    std::size_t pos = body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        // "--" right after a delimiter marks the closing one.
        if (body.compare(pos, 2, "--") == 0)
            break;
        pos += 2; // CR LF
        const std::size_t partHeadEnd = body.find("\r\n\r\n", pos);
        // A part ends at the CRLF before the next delimiter. If either the part head or that
        // delimiter is missing, parsing stops and keeps what was read so far.
        const std::size_t next = body.find("\r\n" + boundary, partHeadEnd);
        if (partHeadEnd == std::string::npos || next == std::string::npos)
            break;
        const std::string partHead = body.substr(pos, partHeadEnd - pos);
        const std::string value = body.substr(partHeadEnd + 4, next - partHeadEnd - 4);
        const std::size_t n = partHead.find("name=\"") + 6;
        const std::string name = partHead.substr(n, partHead.find('"', n) - n);
        const std::size_t f = partHead.find("filename=\"");
        if (f != std::string::npos) {
            call.fileName = partHead.substr(f + 10, partHead.find('"', f + 10) - f - 10);
            call.fileBytes = value;
        } else {
            call.params.emplace_back(name, value); // the file is not part of the signature
        }
        call.partNames.push_back(name);
        // Skips the CRLF, so the search lands on the next delimiter.
        pos = next + 2;
    }
    return call;
}

struct PhotoShareService {
    struct Note {
        int x = 0, y = 0, w = 0, h = 0;
        std::string text;
    };
    struct Photo {
        std::string id, secret, title, description;
        int server = 7;
        std::vector<Note> notes;
        std::string bytes;
    };
    struct Set {
        std::string id, title, description, primary;
        std::vector<std::string> photos;
    };
    struct Ticket {
        std::string photoId;
        int pollsBeforeDone = 0; // answers "not finished" this many times first
        // A ticket with never set stays unfinished on every poll.
        bool never = false;
        // The service itself never sets this; a test sets it to make a ticket report failure.
        bool failed = false;
    };

    std::mutex lock;
    std::string user = "alice";
    std::string nsid = "12037949754@N01";
    std::map<std::string, std::string> tokens;   // token -> user name
    std::map<std::string, bool> frobs;            // frob -> authorized in the browser
    std::vector<Set> sets;
    std::vector<Photo> photos;
    std::map<std::string, Ticket> tickets;
    // The first blog name holds quotes and '&', so the answer must escape them.
    std::vector<std::pair<std::string, std::string>> blogs = {{"73", "My \"Travel\" & Food"},
                                                              {"74", "Second"}};
    // getUploadStatus reports 100 MiB allowed, of which 50 MiB is used.
    long long bandwidthMax = 100ll << 20;
    long long bandwidthUsed = 50ll << 20;
    // Copied into each new ticket at upload time, so changing these affects only later uploads.
    int ticketPollsBeforeDone = 0;
    bool ticketsNeverDone = false;
    // addPhoto writes this stat after it has added the photo, so a test can get a non-ok answer
    // for a photo that is in the set.
    std::string setStat = "ok";
    std::string imageBase = "https://img/"; // where the size addresses point
    std::map<std::string, std::string> fixed; // method -> whole answer instead of the normal one
    std::map<std::string, int> fixedStatus;   // method -> HTTP status of its fixed answer (default 200)
    // Every parsed request, refused ones included, in arrival order.
    std::vector<PhotoCall> calls;
    int counter = 0;

    // One counter serves every id, so ids never repeat across kinds. On a fresh service,
    // Next("frob-") gives "frob-1", and a following Next("4000") gives "40002".
    std::string Next(const std::string& prefix) { return prefix + std::to_string(++counter); }

    // Marks a frob authorized, as the user's browser would; false for a wrongly signed page address.
    bool AuthorizeFromUrl(const std::string& url, bool grant) {
        // The page address must be https and carry a query. Its signature, the write permission
        // and a frob issued by getFrob are all required.
        const std::size_t q = url.find('?');
        if (q == std::string::npos || url.compare(0, 8, "https://") != 0)
            return false;
        const PhotoParams params = ParseQuery(url.substr(q + 1));
        std::lock_guard<std::mutex> guard(lock);
        if (ParamOf(params, "api_sig") != ServiceSignature(kPhotoSecret, params) ||
            ParamOf(params, "perms") != "write" || !frobs.count(ParamOf(params, "frob")))
            return false;
        // grant false records a refusal; getToken accepts only a frob stored as true.
        frobs[ParamOf(params, "frob")] = grant;
        return true;
    }

    std::string StoreToken() {
        const std::string token = Next("72157-token-");
        tokens[token] = user;
        return token;
    }

    // Errors also come with HTTP 200; success or failure shows only in the rsp stat attribute.
    static HttpReply Xml(const std::string& inner) {
        return MakeReply(200, "text/xml; charset=utf-8",
                         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + inner + "\n</rsp>");
    }
    static HttpReply Error(int code, const std::string& msg) {
        return MakeReply(200, "text/xml; charset=utf-8",
                         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n\t<err code=\"" +
                             std::to_string(code) + "\" msg=\"" + msg + "\" />\n</rsp>");
    }

    Photo* FindPhoto(const std::string& id) {
        for (Photo& p : photos) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    }

    std::string AuthXml(const std::string& token) {
        return "<auth><token>" + token + "</token><perms>write</perms><user nsid=\"" + nsid + "\" username=\"" +
               tokens[token] + "\" fullname=\"A\" /></auth>";
    }

    std::string PhotoXml(const Photo& p) {
        return "<photo id=\"" + p.id + "\" secret=\"" + p.secret + "\" server=\"" + std::to_string(p.server) +
               "\" title=\"" + p.title + "\" ispublic=\"1\" />";
    }

    HttpReply Answer(const std::string& request) {
        // The lock is held for the whole request, and the checks run in a fixed order: path, fixed
        // answer, key, signature, token, then the method.
        std::lock_guard<std::mutex> guard(lock);
        PhotoCall call = ParseCall(request);
        calls.push_back(call);
        if (call.path == "/logout.gne")
            return MakeReply(200, "text/html", "signed out");
        const bool upload = call.path == "/services/upload/";
        if (!upload && call.path != "/services/rest/")
            return MakeReply(404, "text/plain", "no such page");
        const PhotoParams& p = call.params;
        const std::string method = upload ? "upload" : call.method();
        // A fixed answer replaces everything after parsing, even the key and signature checks, so
        // a test can make any method return any text and status.
        if (fixed.count(method))
            return MakeReply(fixedStatus.count(method) ? fixedStatus[method] : 200, "text/xml", fixed[method]);
        if (ParamOf(p, "api_key") != kPhotoApiKey)
            return Error(100, "Invalid API Key (Key not found)");
        // checkTickets is the only method accepted unsigned. Like getFrob and getToken, it also
        // needs no token.
        if (method != "flickr.photos.upload.checkTickets" &&
            ParamOf(p, "api_sig") != ServiceSignature(kPhotoSecret, p))
            return Error(96, "Invalid signature");
        if (method == "flickr.auth.getFrob") {
            const std::string frob = Next("frob-");
            frobs[frob] = false;
            return Xml("<frob>" + frob + "</frob>");
        }
        if (method == "flickr.auth.getToken") {
            const auto it = frobs.find(ParamOf(p, "frob"));
            if (it == frobs.end() || !it->second)
                return Error(108, "Invalid frob");
            // Each frob works for a single getToken.
            frobs.erase(it);
            return Xml(AuthXml(StoreToken()));
        }
        if (method == "flickr.photos.upload.checkTickets")
            return CheckTickets(ParamOf(p, "tickets"));
        // Every branch below, the upload included, needs a known token.
        const std::string token = ParamOf(p, "auth_token");
        if (!tokens.count(token))
            return Error(98, "Invalid auth token");
        if (method == "flickr.auth.checkToken")
            return Xml(AuthXml(token));
        if (upload)
            return Upload(call);
        if (method == "flickr.photosets.getList")
            return GetList();
        if (method == "flickr.photosets.getPhotos") {
            for (const Set& set : sets) {
                if (set.id != ParamOf(p, "photoset_id"))
                    continue;
                std::string inner = "<photoset id=\"" + set.id + "\" primary=\"" + set.primary + "\">";
                for (const std::string& id : set.photos)
                    inner += PhotoXml(*FindPhoto(id));
                return Xml(inner + "</photoset>");
            }
            return Error(1, "Photoset not found");
        }
        if (method == "flickr.photos.getNotInSet") {
            // per_page is only echoed back; every photo that belongs to no set is listed on one
            // page.
            std::string inner = "<photos page=\"1\" pages=\"1\" perpage=\"" + ParamOf(p, "per_page") + "\">";
            for (const Photo& photo : photos) {
                const bool inSet = std::any_of(sets.begin(), sets.end(), [&](const Set& s) {
                    return std::find(s.photos.begin(), s.photos.end(), photo.id) != s.photos.end();
                });
                if (!inSet)
                    inner += PhotoXml(photo);
            }
            return Xml(inner + "</photos>");
        }
        if (method == "flickr.photos.getSizes") {
            const Photo* photo = FindPhoto(ParamOf(p, "photo_id"));
            if (!photo)
                return Error(1, "Photo not found");
            std::string inner = "<sizes canblog=\"1\">";
            // Seven sizes, each reported as 75×75, with "Square" and "square" both present. Each
            // source is imageBase, the photo id and the label.
            for (const char* label : {"Square", "Thumbnail", "square", "Small", "Medium", "Large", "Original"})
                inner += std::string("<size label=\"") + label + "\" width=\"75\" height=\"75\" source=\"" + imageBase +
                         photo->id + "_" + label + ".jpg\" />";
            return Xml(inner + "</sizes>");
        }
        if (method == "flickr.people.getUploadStatus")
            return Xml("<user id=\"" + nsid + "\" ispro=\"0\"><username>" + user + "</username><bandwidth max=\"" +
                       std::to_string(bandwidthMax) + "\" used=\"" + std::to_string(bandwidthUsed) +
                       "\" /></user>");
        if (method == "flickr.photos.getInfo") {
            Photo* photo = FindPhoto(ParamOf(p, "photo_id"));
            // getInfo needs the photo's secret as well as its id.
            if (!photo || photo->secret != ParamOf(p, "secret"))
                return Error(1, "Photo not found");
            std::string inner = "<photo id=\"" + photo->id + "\"><title>" + photo->title + "</title><description>" +
                                photo->description + "</description><notes>";
            for (const Note& n : photo->notes)
                inner += "<note id=\"1\" author=\"a\" x=\"" + std::to_string(n.x) + "\" y=\"" + std::to_string(n.y) +
                         "\" w=\"" + std::to_string(n.w) + "\" h=\"" + std::to_string(n.h) + "\">" + n.text +
                         "</note>";
            return Xml(inner + "</notes></photo>");
        }
        if (method == "flickr.photos.notes.add") {
            Photo* photo = FindPhoto(ParamOf(p, "photo_id"));
            if (!photo)
                return Error(1, "Photo not found");
            // Note coordinates arrive as text and are stored as ints.
            photo->notes.push_back({std::stoi(ParamOf(p, "note_x")), std::stoi(ParamOf(p, "note_y")),
                                    std::stoi(ParamOf(p, "note_w")), std::stoi(ParamOf(p, "note_h")),
                                    ParamOf(p, "note_text")});
            return Xml("<note id=\"" + Next("note-") + "\" />");
        }
        if (method == "flickr.photosets.create") {
            // A set is created around an existing primary photo, which also becomes its first
            // member.
            if (!FindPhoto(ParamOf(p, "primary_photo_id")))
                return Error(2, "Photo not found");
            Set set{Next("7215-set-"), ParamOf(p, "title"), ParamOf(p, "description"), ParamOf(p, "primary_photo_id"),
                    {ParamOf(p, "primary_photo_id")}};
            sets.push_back(set);
            return Xml("<photoset id=\"" + set.id + "\" url=\"https://web/sets/" + set.id + "/\" />");
        }
        if (method == "flickr.photosets.addPhoto") {
            for (Set& set : sets) {
                // The photo is added only when both the set and the photo exist.
                if (set.id == ParamOf(p, "photoset_id") && FindPhoto(ParamOf(p, "photo_id"))) {
                    set.photos.push_back(ParamOf(p, "photo_id"));
                    return MakeReply(200, "text/xml", "<?xml version=\"1.0\"?><rsp stat=\"" + setStat + "\"></rsp>");
                }
            }
            return Error(1, "Photoset not found");
        }
        if (method == "flickr.blogs.getList") {
            std::string inner = "<blogs>";
            for (const auto& [id, name] : blogs)
                inner += "<blog id=\"" + id + "\" name=\"" + XmlEscape(name) + "\" needspassword=\"0\" url=\"https://blog" +
                         id + ".example/\" />";
            return Xml(inner + "</blogs>");
        }
        return Error(112, "Method not found");
    }

    // Escapes only '&', '"' and '<', so "My \"Travel\" & Food" becomes My &quot;Travel&quot; &amp;
    // Food.
    static std::string XmlEscape(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '<')
                out += "&lt;";
            else
                out += c;
        }
        return out;
    }

    HttpReply Upload(const PhotoCall& call) {
        // A multipart upload without a file part is refused before any id is taken.
        if (call.fileBytes.empty())
            return Error(2, "No photo specified");
        Photo photo;
        // The id and the secret share the counter: on a fresh service they are "40001" and "sec2",
        // and the ticket is "ticket-3".
        photo.id = Next("4000");
        photo.secret = Next("sec");
        photo.title = ParamOf(call.params, "title");
        photo.description = ParamOf(call.params, "description");
        photo.bytes = call.fileBytes;
        photos.push_back(photo);
        const std::string ticket = Next("ticket-");
        tickets[ticket] = {photo.id, ticketPollsBeforeDone, ticketsNeverDone, false};
        return Xml("<ticketid>" + ticket + "</ticketid>");
    }

    HttpReply CheckTickets(const std::string& id) {
        const auto it = tickets.find(id);
        if (it == tickets.end())
            return Xml("<uploader><ticket id=\"" + id + "\" invalid=\"1\" /></uploader>");
        Ticket& t = it->second;
        if (t.failed)
            return Xml("<uploader><ticket id=\"" + id + "\" complete=\"2\" /></uploader>");
        // Each pending poll counts down. With pollsBeforeDone 2, the first two polls answer
        // complete="0" and the third answers complete="1" with the photo id. A never ticket keeps
        // answering 0 whatever the count.
        if (t.never || t.pollsBeforeDone > 0) {
            --t.pollsBeforeDone;
            return Xml("<uploader><ticket id=\"" + id + "\" complete=\"0\" /></uploader>");
        }
        return Xml("<uploader><ticket id=\"" + id + "\" complete=\"1\" photoid=\"" + t.photoId + "\" /></uploader>");
    }

    HttpReply GetList() {
        std::string inner = "<photosets cancreate=\"1\">";
        // Each set's secret and server are fixed values; photos is its member count.
        for (const Set& s : sets)
            inner += "<photoset id=\"" + s.id + "\" primary=\"" + s.primary + "\" secret=\"abc\" server=\"3\" photos=\"" +
                     std::to_string(s.photos.size()) + "\"><title>" + s.title + "</title><description>" +
                     s.description + "</description></photoset>";
        return Xml(inner + "</photosets>");
    }

    // Returns a copy taken under the lock, so it can be read while the server keeps answering.
    std::vector<PhotoCall> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    // Gives the method name for REST calls and the path for uploads and sign-outs. It locks
    // through Calls, so it must not be called while lock is held.
    std::vector<std::string> Methods() {
        std::vector<std::string> out;
        for (const PhotoCall& c : Calls())
            out.push_back(c.path == "/services/rest/" ? c.method() : c.path);
        return out;
    }
};

// The service on a local https server, with the client settings pointed at it.
struct PhotoShareServer {
    // service is declared before server, so the server is destroyed first, and its handler never
    // reaches a destroyed service.
    PhotoShareService service;
    std::unique_ptr<LocalHttpsServer> server;

    PhotoShareServer() {
        server = std::make_unique<LocalHttpsServer>(LocalHttpsServer::Kind::Https,
                                                    [this](const std::string& r) { return service.Answer(r); });
        const std::string host = "127.0.0.1:" + std::to_string(server->Port());
        // The API and sign-in hosts both point at this one server.
        ServiceSettings::WriteHost(ServiceSettings::kPhotoApiHost, host);
        ServiceSettings::WriteHost(ServiceSettings::kPhotoAuthHost, host);
        ServiceSettings::SetConfig({GetTestPki().caCert});
        FlickrSettings::WriteApiKey(kPhotoApiKey);
        FlickrSettings::WriteSharedSecret(kPhotoSecret);
    }
    // The same address that was written into the settings, for tests that build page addresses.
    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
};

} // namespace pvtest
