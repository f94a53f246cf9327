#include "platform/CMapiSession.h"
#include "platform/Registry.h"
#include "support/MailStandIn.h"
#include "support/TestIsolation.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The send waits on one thread while another reads its state and cancels it: the wait ends at
// once and the program (held at a gate until the wait ended) is left to itself.
TEST(MapiSessionThreads, CancelFromAnotherThreadEndsTheWait) {
    const std::string dir = pvtest::MakeScratchDir("mail");
    const std::string record = dir + "/record";
    pvtest::MailGate gate(dir + "/gate");
    pvtest::WriteMailStandIn(dir + "/slow-mailer", record, 0, &gate);
    platform::RegWriteString("", "MailProgram", dir + "/slow-mailer");

    CMailMessage message;
    CMapiSession session;
    session.SetMessage(&message);
    bool sent = true;
    std::thread worker([&] { sent = session.SendMail(); });

    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record) && Clock::now() < deadline) {
        EXPECT_EQ(session.GetOutcome(), CMapiSession::Outcome::None);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(record));
    session.Cancel();
    worker.join();
    EXPECT_FALSE(gate.Passed());
    EXPECT_FALSE(sent);
    EXPECT_EQ(session.GetOutcome(), CMapiSession::Outcome::Cancelled);
}
