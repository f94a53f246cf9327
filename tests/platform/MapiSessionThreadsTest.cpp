#include "platform/CMapiSession.h"
#include "platform/Registry.h"
#include "support/MailStandIn.h"
#include "support/TestIsolation.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A program left running by a cancel writes on to its error output, far past what it may write to
// a file (its own file-size limit): it neither blocks nor dies of a closed pipe, and ends by itself.
// It starts its flood only once the test has cancelled the wait (it waits to read "go" on a fifo).
TEST(MapiSessionThreads, ProgramLeftByACancelWritesOnAndEnds) {
    const std::string dir = pvtest::MakeScratchDir("mail");
    const std::string started = dir + "/started", go = dir + "/go", mailer = dir + "/flooding-mailer";
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    std::ofstream(mailer) << "#!/bin/sh\n"
                             "ulimit -f 8\n"
                             "echo $$ > '" << started << "'\n"
                             "read word < '" << go << "'\n"
                             "head -c 8388608 /dev/zero | tr '\\0' x >&2\n"
                             "printf 'still here\\n' >&2\n"
                             "exit 7\n";
    ::chmod(mailer.c_str(), 0755);
    platform::RegWriteString("", "MailProgram", mailer);

    CMailMessage message;
    CMapiSession session;
    session.SetMessage(&message);
    bool sent = true;
    std::thread worker([&] { sent = session.SendMail(); });
    pid_t pid = 0;
    {
        std::ifstream in(started); // opens once the program opens it to write
        in >> pid;
    }
    session.Cancel();
    worker.join();
    platform::RegDeleteValue("", "MailProgram");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(sent);
    EXPECT_EQ(session.GetOutcome(), CMapiSession::Outcome::Cancelled);
    EXPECT_EQ(session.GetProgramWords(), "");

    std::ofstream(go) << "go\n"; // opens once the program opens it to read
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 7);
}
