/*
 * Turns the XML text of the photo-sharing service's answers into plain records, each reader
 * returning a FlickrAnswer whose status tells why no value came. Every reader starts with Open,
 * which loads the text and either sets NotXml or ServiceError and returns null, or sets Missing
 * and returns the root. The null-tolerant helpers Child, Attr and NumberAttr let a reader chain
 * lookups, so a missing element anywhere on the path leaves the status Missing. Found switches it
 * to Ok only once the wanted element was seen.
 */
#include "publish/core/FlickrAnswers.h"

#include "annotation/XmlTreeDoc.h"
#include "publish/core/AnswerXml.h"

#include <limits>

namespace {

// A null node and a missing attribute both give an empty string, so readers check neither.
std::string Attr(const XmlTreeNode* node, std::string_view name) {
    const std::string* value = node ? node->GetAttrValue(name) : nullptr;
    return value ? *value : std::string();
}

// valid is only ever cleared, never set: the caller presets it to true, and it stays true only if
// every number read for it fits. On overflow the value is 0.
std::int64_t NumberAttr(const XmlTreeNode* node, std::string_view name, bool* valid = nullptr) {
    std::int64_t value = 0;
    const bool ok = ParseFlickrNumber(Attr(node, name), value);
    if (valid && !ok)
        *valid = false;
    return value;
}

// Null in, null out, which lets lookups chain through Open's null result.
const XmlTreeNode* Child(const XmlTreeNode* node, std::string_view name) {
    return node ? node->FindChild(name) : nullptr;
}

// The element children of a node, at most kFlickrMaxRecords.
std::vector<const XmlTreeNode*> Elements(const XmlTreeNode* node) {
    std::vector<const XmlTreeNode*> out;
    if (!node)
        return out;
    // Only element children count towards the cap; text and other nodes are skipped and take no
    // place.
    for (const auto& child : node->Children()) {
        if (out.size() == kFlickrMaxRecords)
            break;
        if (child->GetType() == XmlNodeType::Element)
            out.push_back(child.get());
    }
    return out;
}

// Loads the answer and reads its error element; the root when the reader may go on.
template <class T>
const XmlTreeNode* Open(std::string_view text, XmlTreeDoc& doc, FlickrAnswer<T>& answer, bool lookForError = true) {
    // Null on NotXml or ServiceError, so every chained Child yields null and the reader returns
    // this answer unchanged.
    if (!LoadAnswerXml(text, doc)) {
        answer.status = FlickrAnswerStatus::NotXml;
        return nullptr;
    }
    const XmlTreeNode* root = doc.GetRoot();
    if (lookForError) {
        // Only a direct child of the root named err counts; ReadFlickrBlogs turns this check off.
        if (const XmlTreeNode* err = root->FindChild("err")) {
            answer.status = FlickrAnswerStatus::ServiceError;
            const std::int64_t code = NumberAttr(err, "code");
            // A code outside int range is stored as 0, as is one that does not parse; the message
            // is kept as received.
            answer.errorCode = code >= std::numeric_limits<int>::min() && code <= std::numeric_limits<int>::max()
                                   ? int(code)
                                   : 0;
            answer.errorMessage = Attr(err, "msg");
            return nullptr;
        }
    }
    // Set before returning the root so a reader that then finds nothing returns Missing, not
    // NotXml.
    answer.status = FlickrAnswerStatus::Missing;
    return root;
}

// Takes the answer by value so its error fields carry over; only status and value change.
template <class T>
FlickrAnswer<T> Found(FlickrAnswer<T> answer, T value) {
    answer.status = FlickrAnswerStatus::Ok;
    answer.value = std::move(value);
    return answer;
}

// Only ASCII letters are folded; other bytes must match exactly, so "OK" equals "ok" while texts
// of different length fail at once.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Digits are read after one optional minus sign and stop at the first other character, so "12ab"
// gives 12, and text with no digit gives 0 with true.
bool ParseFlickrNumber(std::string_view text, std::int64_t& value) {
    value = 0;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    // Built towards the negative side, which holds one more value.
    std::int64_t acc = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // acc*10 - digit must not pass the minimum; since acc and the bound are both negative,
        // truncating division gives the exact limit. Example "123": acc goes 0, -1, -12, -123,
        // then is negated to 123.
        if (acc < (kMin + digit) / 10)
            return false;
        acc = acc * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" reaches the minimum, which has no positive counterpart, so it is
        // refused; with a minus sign it is accepted.
        if (acc == kMin)
            return false;
        acc = -acc;
    }
    // Reached only on success; the early returns leave the 0 written at the start.
    value = acc;
    return true;
}

// A root with no err element is Ok with true.
FlickrAnswer<bool> ReadFlickrError(std::string_view text) {
    FlickrAnswer<bool> answer;
    XmlTreeDoc doc;
    if (!Open(text, doc, answer))
        return answer;
    return Found(answer, true);
}

FlickrAnswer<std::string> ReadFlickrFrob(std::string_view text) {
    FlickrAnswer<std::string> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* frob = Child(Open(text, doc, answer), "frob");
    return frob ? Found(answer, frob->GetValue()) : answer;
}

FlickrAnswer<FlickrAuth> ReadFlickrAuth(std::string_view text) {
    FlickrAnswer<FlickrAuth> answer;
    XmlTreeDoc doc;
    // auth alone is enough for Ok; user and token are each optional and flagged by hasUser and
    // hasToken.
    const XmlTreeNode* auth = Child(Open(text, doc, answer), "auth");
    if (!auth)
        return answer;
    FlickrAuth value;
    if (const XmlTreeNode* user = auth->FindChild("user")) {
        value.hasUser = true;
        value.nsid = Attr(user, "nsid");
        value.userName = Attr(user, "username");
    }
    if (const XmlTreeNode* token = auth->FindChild("token")) {
        value.hasToken = true;
        value.token = token->GetValue();
    }
    return Found(answer, std::move(value));
}

FlickrAnswer<std::vector<FlickrPhotoSet>> ReadFlickrPhotosets(std::string_view text) {
    FlickrAnswer<std::vector<FlickrPhotoSet>> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* sets = Child(Open(text, doc, answer), "photosets");
    if (!sets)
        return answer;
    std::vector<FlickrPhotoSet> list;
    // Each child element is taken as a set whatever its name; numbers that do not parse read as 0
    // with no flag.
    for (const XmlTreeNode* node : Elements(sets)) {
        FlickrPhotoSet set;
        set.id = Attr(node, "id");
        set.primaryPhotoId = NumberAttr(node, "primary");
        set.secret = Attr(node, "secret");
        set.server = NumberAttr(node, "server");
        set.photoCount = NumberAttr(node, "photos");
        if (const XmlTreeNode* title = node->FindChild("title"))
            set.title = title->GetValue();
        if (const XmlTreeNode* description = node->FindChild("description"))
            set.description = description->GetValue();
        list.push_back(std::move(set));
    }
    return Found(answer, std::move(list));
}

FlickrAnswer<std::vector<FlickrPhoto>> ReadFlickrPhotos(std::string_view text, std::string_view container) {
    FlickrAnswer<std::vector<FlickrPhoto>> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* photos = Child(Open(text, doc, answer), container);
    if (!photos)
        return answer;
    std::vector<FlickrPhoto> list;
    for (const XmlTreeNode* node : Elements(photos)) {
        FlickrPhoto photo;
        photo.id = Attr(node, "id");
        photo.secret = Attr(node, "secret");
        photo.server = NumberAttr(node, "server");
        photo.title = Attr(node, "title");
        list.push_back(std::move(photo));
    }
    return Found(answer, std::move(list));
}

FlickrAnswer<std::array<std::string, FlickrPhoto::kSizeCount>> ReadFlickrSizes(std::string_view text) {
    FlickrAnswer<std::array<std::string, FlickrPhoto::kSizeCount>> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* sizes = Child(Open(text, doc, answer), "sizes");
    if (!sizes)
        return answer;
    std::array<std::string, FlickrPhoto::kSizeCount> urls;
    for (const XmlTreeNode* node : Elements(sizes)) {
        const std::string label = Attr(node, "label");
        // Every child is checked against each known label; a later child with the same label
        // overwrites the earlier address, and a label that is never seen leaves its slot empty.
        for (int i = 0; i < FlickrPhoto::kSizeCount; ++i) {
            if (label == FlickrPhoto::kSizeLabels[std::size_t(i)])
                urls[std::size_t(i)] = Attr(node, "source");
        }
    }
    return Found(answer, std::move(urls));
}

FlickrAnswer<FlickrBandwidth> ReadFlickrBandwidth(std::string_view text) {
    FlickrAnswer<FlickrBandwidth> answer;
    XmlTreeDoc doc;
    // Both levels go through Child, so a missing user element also leaves Missing.
    const XmlTreeNode* bandwidth = Child(Child(Open(text, doc, answer), "user"), "bandwidth");
    if (!bandwidth)
        return answer;
    FlickrBandwidth value;
    // Preset so NumberAttr can clear it; the answer is Ok even when it is cleared, and
    // FormatFlickrUploadStatus then returns empty.
    value.valid = true;
    value.max = NumberAttr(bandwidth, "max", &value.valid);
    value.used = NumberAttr(bandwidth, "used", &value.valid);
    return Found(answer, value);
}

FlickrAnswer<std::string> ReadFlickrTicketId(std::string_view text) {
    FlickrAnswer<std::string> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* ticket = Child(Open(text, doc, answer), "ticketid");
    return ticket ? Found(answer, ticket->GetValue()) : answer;
}

FlickrAnswer<FlickrTicket> ReadFlickrTicket(std::string_view text) {
    FlickrAnswer<FlickrTicket> answer;
    XmlTreeDoc doc;
    // Only the first ticket element under uploader is read.
    const XmlTreeNode* ticket = Child(Child(Open(text, doc, answer), "uploader"), "ticket");
    if (!ticket)
        return answer;
    FlickrTicket value;
    value.photoId = Attr(ticket, "photoid");
    // Texts are compared exactly: complete "2" or invalid "1" marks failure; other values or
    // absent attributes do not.
    value.failed = Attr(ticket, "complete") == "2" || Attr(ticket, "invalid") == "1";
    return Found(answer, std::move(value));
}

FlickrAnswer<bool> ReadFlickrNoteAdded(std::string_view text) {
    FlickrAnswer<bool> answer;
    XmlTreeDoc doc;
    return Child(Open(text, doc, answer), "note") ? Found(answer, true) : answer;
}

FlickrAnswer<std::string> ReadFlickrCreatedSet(std::string_view text) {
    FlickrAnswer<std::string> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* set = Child(Open(text, doc, answer), "photoset");
    return set ? Found(answer, Attr(set, "id")) : answer;
}

FlickrAnswer<bool> ReadFlickrStat(std::string_view text) {
    FlickrAnswer<bool> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* root = Open(text, doc, answer);
    // No root, or a stat other than ok in any letter case, leaves the status Open set.
    return root && EqualsNoCase(Attr(root, "stat"), "ok") ? Found(answer, true) : answer;
}

FlickrAnswer<FlickrPhotoInfo> ReadFlickrPhotoInfo(std::string_view text) {
    FlickrAnswer<FlickrPhotoInfo> answer;
    XmlTreeDoc doc;
    const XmlTreeNode* photo = Child(Open(text, doc, answer), "photo");
    // notes is looked up through the possibly null photo; when notes is found, photo exists, so
    // the later FindChild on photo only runs on a real node.
    const XmlTreeNode* notes = Child(photo, "notes");
    if (!notes)
        return answer;
    FlickrPhotoInfo info;
    for (const XmlTreeNode* node : Elements(notes)) {
        FlickrNote note;
        note.x = NumberAttr(node, "x");
        note.y = NumberAttr(node, "y");
        note.w = NumberAttr(node, "w");
        note.h = NumberAttr(node, "h");
        note.text = node->GetValue();
        info.notes.push_back(std::move(note));
    }
    if (const XmlTreeNode* description = photo->FindChild("description"))
        info.description = description->GetValue();
    return Found(answer, std::move(info));
}

FlickrAnswer<std::vector<FlickrBlogEntry>> ReadFlickrBlogs(std::string_view text) {
    FlickrAnswer<std::vector<FlickrBlogEntry>> answer;
    XmlTreeDoc doc;
    // The err element is not looked for, so a service error answer comes back Missing and GetBlogs
    // reports it as an unreadable answer with the raw body.
    const XmlTreeNode* blogs = Child(Open(text, doc, answer, false), "blogs");
    if (!blogs)
        return answer;
    std::vector<FlickrBlogEntry> list;
    for (const XmlTreeNode* node : Elements(blogs))
        list.push_back({Attr(node, "id"), Attr(node, "name"), Attr(node, "url")});
    return Found(answer, std::move(list));
}

std::string FormatFlickrUploadStatus(const FlickrBandwidth& bandwidth) {
    // Example: used 52428800 and max 104857600 give "50% of month traffic used (50Mb of 100Mb)".
    // All divisions truncate, so 1.5 MiB shows as 1Mb.
    if (!bandwidth.valid || bandwidth.max <= 0 || bandwidth.used < 0)
        return {};
    // used * 100 passes 32 bits for ordinary accounts; past 64 bits (absurd answers) the percent is
    // taken in long double, and refused when it would not fit.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t percent = 0;
    // kMax / 100 is the largest used whose product by 100 still fits in 64 bits.
    if (bandwidth.used <= kMax / 100) {
        percent = bandwidth.used * 100 / bandwidth.max;
    } else {
        const long double wide = static_cast<long double>(bandwidth.used) * 100 / bandwidth.max;
        // Reached only with used above kMax/100; a percent at or past kMax is refused rather than
        // converted.
        if (wide >= static_cast<long double>(kMax))
            return {};
        percent = static_cast<std::int64_t>(wide);
    }
    constexpr std::int64_t kMiB = 1048576;
    return std::to_string(percent) + "% of month traffic used (" + std::to_string(bandwidth.used / kMiB) + "Mb of " +
           std::to_string(bandwidth.max / kMiB) + "Mb)";
}
