// The photo-sharing client's cancel flag, set from another thread while the client waits: for an
// upload ticket, and for a host that never answers the TLS handshake (a plain-http listener, which
// must never see the token).

#include "platform/SecretStore.h"
#include "publish/core/Flickr.h"

#include "PhotoShareService.h"
#include "support/JpegEncode.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

class FlickrCancel : public ::testing::Test {
public:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        site = std::make_unique<pvtest::PhotoShareServer>();
        std::lock_guard<std::mutex> guard(site->service.lock);
        token = site->service.StoreToken();
        ASSERT_TRUE(platform::StoreSecret("", "Token", token));
    }

    std::unique_ptr<pvtest::PhotoShareServer> site;
    std::string token;
};

TEST_F(FlickrCancel, CancelDuringTicketPollingEndsTheWaitAtOnce) {
    const std::string path = pvtest::MakeScratchDir("pictures") + "/p.jpg";
    std::ofstream(path, std::ios::binary) << pvtest::EncodeJpegRows(
        64, 48, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) { std::fill(row.begin(), row.end(), 80); });
    site->service.ticketsNeverDone = true; // the configured bound is 120 s
    Flickr client;
    ASSERT_TRUE(client.Login());
    std::atomic<bool> cancel{false};
    client.SetCancelFlag(&cancel);
    Clock::time_point cancelledAt;
    std::thread stopper([&] {
        while (site->service.Calls().size() < 3) // the sign-in, the upload and a first poll
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancelledAt = Clock::now();
        cancel = true;
    });
    EXPECT_FALSE(client.Upload(path, "", "", ""));
    const auto after = Clock::now();
    stopper.join();
    EXPECT_LT(after - cancelledAt, std::chrono::seconds(1));
    EXPECT_FALSE(client.HasError());
    EXPECT_EQ(client.GetLastPhotoId(), "");
}

TEST_F(FlickrCancel, PlainHttpApiHostNeverSeesTheToken) {
    // A scheme in the setting is not a host: the value is refused.
    EXPECT_FALSE(ServiceSettings::WriteHost(ServiceSettings::kPhotoApiHost, "http://127.0.0.1:80"));

    LocalHttpsServer plain(LocalHttpsServer::Kind::Http, [](const std::string&) {
        return MakeReply(200, "text/xml", "<rsp><auth><token>t</token><user nsid=\"1\" username=\"x\"/></auth></rsp>");
    });
    ServiceSettings::WriteHost(ServiceSettings::kPhotoApiHost, "127.0.0.1:" + std::to_string(plain.Port()));
    Flickr client;
    std::atomic<bool> cancel{false};
    client.SetCancelFlag(&cancel);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        cancel = true;
    });
    EXPECT_FALSE(client.CheckToken(token)); // the https handshake gets no answer until the cancel
    stopper.join();
    EXPECT_EQ(client.GetUserName(), "");
    EXPECT_TRUE(plain.Requests().empty());
    for (const std::string& request : plain.Requests())
        EXPECT_EQ(request.find(token), std::string::npos);
}

} // namespace
