/*
 * Checks request signing and the answer readers of the photo-sharing client, with no network
 * involved. FlickrCall and FlickrSignature are compared against MD5 digests built by hand: the
 * shared secret, then each name and value in byte-wise name order. The query form is checked for
 * percent-encoding. Each Read* function takes a whole XML answer and returns a status, the error
 * code and message, and a value. The tests cover service errors, text that is not XML, numbers at
 * the 64-bit limits, list caps and the URLs built from records.
 */
#include "platform/HTTPRequest.h"
#include "publish/core/FlickrAnswers.h"
#include "publish/core/FlickrCall.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Wraps a fragment in a successful rsp element with an XML declaration, the envelope the readers
// below are fed.
std::string Rsp(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><rsp stat=\"ok\">" + inner + "</rsp>";
}

// AddSignature is the second call in the chain, so the api_sig slot lands at index 1 of the seven
// sent parameters, even though the names are added unsorted.
TEST(FlickrSigning, DigestMatchesOneComputedByHandWithNonAsciiTitle) {
    const std::string title = "Caf\xC3\xA9 \xE2\x98\x95 & co";
    FlickrCall call;
    call.Add("api_key", "k1")
        .AddSignature()
        .Add("auth_token", "t-9")
        .Add("method", "flickr.photosets.create")
        .Add("description", "")
        .Add("primary_photo_id", 4001)
        .Add("title", title);
    // Sorted by hand: api_key, auth_token, description, method, primary_photo_id, title.
    const QByteArray text = QByteArray("s3cret") + "api_key" + "k1" + "auth_token" + "t-9" + "description" +
                            "method" + "flickr.photosets.create" + "primary_photo_id" + "4001" + "title" +
                            QByteArray::fromStdString(title);
    // An empty value adds only its name, so in the hashed text "description" is followed directly
    // by "method".
    const std::string expected = QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString();
    EXPECT_EQ(call.Signature("s3cret"), expected);

    // Signed returns the six added parameters plus api_sig, in the order they were added, not
    // sorted; the title added last is at index 6.
    const auto sent = call.Signed("s3cret");
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[1], FlickrCall::Param("api_sig", expected));
    EXPECT_EQ(sent[6].second, title); // the raw value, as signed

    // The query form carries every value percent-encoded, so "&" in a value adds no parameter.
    HTTPRequest request;
    // ToQuery writes the signed parameters into the request's FormText.
    call.ToQuery(request, "s3cret");
    // Even the plain letters at the start of the title are expected percent-encoded, so the title
    // is found only in its encoded form.
    EXPECT_NE(request.FormText.find("title=%43%61%66"), std::string::npos);
    EXPECT_EQ(request.FormText.find("& co"), std::string::npos);
}

TEST(FlickrSigning, NamesSortByteWiseAndTheSignatureItselfIsLeftOut) {
    // Upper-case letters sort before lower-case, so the hashed order is B, a, b. The api_sig entry
    // is dropped before hashing, which makes both digests equal.
    const std::string a = FlickrSignature("x", {{"b", "2"}, {"a", "1"}, {"api_sig", "ignored"}, {"B", "3"}});
    const std::string b = FlickrSignature("x", {{"B", "3"}, {"a", "1"}, {"b", "2"}});
    EXPECT_EQ(a, b);
    // The secret "x" followed by B3, a1 and b2, joined with no separators.
    const QByteArray text("xB3a1b2");
    EXPECT_EQ(a, QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString());
}

// The answer has stat fail and also every element the readers look for. Each reader must report
// the err element instead of its own content; only ReadFlickrBlogs still reports success.
TEST(FlickrAnswers, ErrorElementIsReadByEveryReaderButTheBlogList) {
    const std::string answer =
        "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"96\" msg=\"Invalid signature &amp; more\"/>"
        "<frob>f</frob><photosets/><blogs/></rsp>";
    const auto check = [](const auto& read, const char* what) {
        EXPECT_EQ(read.status, FlickrAnswerStatus::ServiceError) << what;
        EXPECT_EQ(read.errorCode, 96) << what;
        // The &amp; entity in msg comes back decoded to a single ampersand.
        EXPECT_EQ(read.errorMessage, "Invalid signature & more") << what;
    };
    check(ReadFlickrError(answer), "error");
    check(ReadFlickrFrob(answer), "frob");
    check(ReadFlickrAuth(answer), "auth");
    check(ReadFlickrPhotosets(answer), "photosets");
    check(ReadFlickrPhotos(answer, "photos"), "photos");
    check(ReadFlickrSizes(answer), "sizes");
    check(ReadFlickrBandwidth(answer), "bandwidth");
    check(ReadFlickrTicketId(answer), "ticket id");
    check(ReadFlickrTicket(answer), "ticket");
    check(ReadFlickrNoteAdded(answer), "note");
    check(ReadFlickrCreatedSet(answer), "created set");
    check(ReadFlickrStat(answer), "stat");
    check(ReadFlickrPhotoInfo(answer), "photo info");
    EXPECT_TRUE(ReadFlickrBlogs(answer).Ok());

    // Empty text, plain prose, a lone "<" and a short byte sequence with no element all count as
    // NotXml, for the blog reader too.
    for (const char* notXml : {"", "not xml at all", "<", "\xEF\xBB\xBF"}) {
        EXPECT_EQ(ReadFlickrFrob(notXml).status, FlickrAnswerStatus::NotXml) << notXml;
        EXPECT_EQ(ReadFlickrBlogs(notXml).status, FlickrAnswerStatus::NotXml) << notXml;
    }
    // Well-formed XML without the wanted element gives Missing rather than NotXml.
    EXPECT_EQ(ReadFlickrFrob(Rsp("<other/>")).status, FlickrAnswerStatus::Missing);
}

TEST(FlickrAnswers, NumbersAreSixtyFourBitWithOverflowRefused) {
    // Trailing text after the digits is ignored ("42abc" gives 42), and empty text succeeds as 0.
    // A leading space succeeds but yields 0. One past either end of int64 fails with 0.
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"", true, 0},
        {"42abc", true, 42},
        {"-17", true, -17},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"99999999999999999999999", false, 0},
        {" 5", true, 0},
    };
    for (const Case& c : cases) {
        // value starts at -1 so each case shows that the output is written, with 0 when the text
        // is refused.
        std::int64_t value = -1;
        EXPECT_EQ(ParseFlickrNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(FlickrAnswers, UploadStatusLine) {
    // max is 100 MiB (100 << 20) and used is 50 MiB, giving 50% and sizes in whole Mb. A zero or
    // negative max, a negative used, an invalid record, or max 1 with used at INT64_MAX all give
    // an empty line. 4 GiB used of 3 GiB prints 133%, so use above the quota is not capped.
    struct Case {
        std::int64_t max, used;
        bool valid;
        const char* text;
    } cases[] = {
        {100ll << 20, 50ll << 20, true, "50% of month traffic used (50Mb of 100Mb)"},
        {0, 10, true, ""},
        {100, -1, true, ""},
        {-5, 1, true, ""},
        {100ll << 20, 50ll << 20, false, ""},
        {3ll << 30, 4ll << 30, true, "133% of month traffic used (4096Mb of 3072Mb)"},
        {1, std::numeric_limits<std::int64_t>::max(), true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFlickrUploadStatus({c.max, c.used, c.valid}), c.text) << c.max << " " << c.used;

    // A max beyond int64 does not fail the read: the answer is Ok but the record is marked
    // invalid.
    const auto read = ReadFlickrBandwidth(Rsp("<user><bandwidth max=\"99999999999999999999\" used=\"1\"/></user>"));
    ASSERT_TRUE(read.Ok());
    EXPECT_FALSE(read.value.valid);
}

TEST(FlickrAnswers, ListsAndRecords) {
    // The second photoset has no attributes or children, yet it is still listed, with an empty
    // title.
    const auto sets = ReadFlickrPhotosets(
        Rsp("<photosets><photoset id=\"5\" primary=\"2483\" secret=\"abc\" server=\"8\" photos=\"4\">"
            "<title>Test &#233;</title><description>foo</description></photoset>"
            "<photoset id=\"6\"/></photosets>"));
    ASSERT_TRUE(sets.Ok());
    ASSERT_EQ(sets.value.size(), 2u);
    EXPECT_EQ(sets.value[0].id, "5");
    EXPECT_EQ(sets.value[0].primaryPhotoId, 2483);
    EXPECT_EQ(sets.value[0].server, 8);
    EXPECT_EQ(sets.value[0].photoCount, 4);
    // The numeric character reference in the title is decoded into UTF-8 bytes.
    EXPECT_EQ(sets.value[0].title, "Test \xC3\xA9");
    EXPECT_EQ(sets.value[0].description, "foo");
    EXPECT_EQ(sets.value[1].title, "");

    // 1005 photos are offered; the reader keeps the first 1000, so the last id kept is 999.
    std::string many = "<photos>";
    for (int i = 0; i < 1005; ++i)
        many += "<photo id=\"" + std::to_string(i) + "\"/>";
    const auto photos = ReadFlickrPhotos(Rsp(many + "</photos>"), "photos");
    ASSERT_TRUE(photos.Ok());
    EXPECT_EQ(photos.value.size(), 1000u);
    EXPECT_EQ(photos.value.back().id, "999");

    // Labels are matched case-sensitively into fixed slots: Square goes to slot 0 and Original to
    // slot 5. The lower-case square and the unknown Huge are ignored, and slot 1 stays empty.
    const auto sizes = ReadFlickrSizes(Rsp("<sizes><size label=\"square\" source=\"low\"/>"
                                           "<size label=\"Square\" source=\"sq\"/><size label=\"Original\" "
                                           "source=\"or\"/><size label=\"Huge\" source=\"h\"/></sizes>"));
    ASSERT_TRUE(sizes.Ok());
    EXPECT_EQ(sizes.value[0], "sq");
    EXPECT_EQ(sizes.value[5], "or");
    EXPECT_EQ(sizes.value[1], "");

    // complete=1 carries the photo id and complete=0 is still pending. Both complete=2 and an
    // invalid attribute mark the ticket failed.
    const auto ticket = [](const std::string& attrs) {
        return ReadFlickrTicket(Rsp("<uploader><ticket id=\"1\" " + attrs + "/></uploader>")).value;
    };
    EXPECT_EQ(ticket("complete=\"1\" photoid=\"99\"").photoId, "99");
    EXPECT_FALSE(ticket("complete=\"0\"").failed);
    EXPECT_TRUE(ticket("complete=\"2\"").failed);
    EXPECT_TRUE(ticket("invalid=\"1\"").failed);

    // The stat check accepts upper-case OK but fails a missing stat or a longer word such as okay.
    EXPECT_TRUE(ReadFlickrStat("<rsp stat=\"OK\"/>").Ok());
    EXPECT_FALSE(ReadFlickrStat("<rsp/>").Ok());
    EXPECT_FALSE(ReadFlickrStat("<rsp stat=\"okay\"/>").Ok());

    // The non-note child of notes is read as a note too, so two are listed; entities in the
    // description are decoded.
    const auto info = ReadFlickrPhotoInfo(
        Rsp("<photo><description>d &lt;b&gt;</description><notes><note x=\"10\" y=\"20\" w=\"30\" h=\"40\">"
            "hi</note><other x=\"1\">x</other></notes></photo>"));
    ASSERT_TRUE(info.Ok());
    ASSERT_EQ(info.value.notes.size(), 2u);
    EXPECT_EQ(info.value.notes[0].h, 40);
    EXPECT_EQ(info.value.notes[0].text, "hi");
    EXPECT_EQ(info.value.description, "d <b>");
    // A photo answer without a notes element is not Ok.
    EXPECT_FALSE(ReadFlickrPhotoInfo(Rsp("<photo><description>d</description></photo>")).Ok());

    // A blog element without attributes is still listed, with empty fields.
    const auto blogs = ReadFlickrBlogs(Rsp("<blogs><blog id=\"73\" name=\"A &amp; B\" url=\"u\"/><blog/></blogs>"));
    ASSERT_TRUE(blogs.Ok());
    ASSERT_EQ(blogs.value.size(), 2u);
    EXPECT_EQ(blogs.value[0].name, "A & B");
    EXPECT_EQ(blogs.value[1].url, "");
}

// Id and secret are percent-encoded into the path server/id_secret_s.jpg, and a port of 0 leaves
// the port out. GetSizeUrl answers only slots 0 to 5 and returns empty outside that range.
TEST(FlickrRecords, AddressesEncodeIdsAndUseHttps) {
    FlickrPhoto photo;
    photo.id = "12&x=1/..";
    photo.secret = "s?e";
    photo.server = 7;
    photo.sizeUrls[0] = "square";
    photo.sizeUrls[5] = "original";
    EXPECT_EQ(photo.GetSquareUrl({"img.example", 0}), "https://img.example/7/12%26x%3D1%2F.._s%3Fe_s.jpg");
    EXPECT_EQ(photo.GetSizeUrl(0), "square");
    EXPECT_EQ(photo.GetSizeUrl(5), "original");
    EXPECT_EQ(photo.GetSizeUrl(6), "");
    EXPECT_EQ(photo.GetSizeUrl(-1), "");
    FlickrPhotoSet set;
    set.id = "7#a";
    // A non-zero port is written after the host, and # in the set id is encoded so it cannot start
    // a fragment.
    EXPECT_EQ(set.GetPageUrl({"web.example", 8443}), "https://web.example:8443/photos/me/sets/7%23a");
}

} // namespace
