/*
 * Drives CMapiSession::SendMail against an xdg-email script placed first on PATH, which records
 * the arguments it got and exits with a chosen code. Each case builds a CMailMessage and sends it
 * through the fixture's Send. It then compares the recorded argument vector and the session's
 * outcome, exit code, refused attachment, kept error words and start error. A MailProgram registry
 * value picks another program and is deleted after each case. OneLineSubject is checked on its
 * own.
 */
#include "platform/CMapiSession.h"
#include "platform/Registry.h"
#include "support/MailStandIn.h"
#include "support/TestIsolation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Outcome = CMapiSession::Outcome;

namespace {

// A stand-in "xdg-email" first on PATH, the working folder in a scratch folder of its own.
class MapiSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = pvtest::MakeScratchDir("mail");
        m_bin = m_dir + "/bin";
        fs::create_directory(m_bin);
        m_record = m_dir + "/record";
        // PATH is copied into a string before the scratch bin is put in front of it, so TearDown
        // can restore it.
        m_oldPath = std::getenv("PATH");
        ::setenv("PATH", (m_bin + ":" + m_oldPath).c_str(), 1);
        m_oldCwd = fs::current_path();
        // With the working folder here, a relative setting such as bin/mail would resolve.
        // Refusing it therefore proves the check is made on the text, not on a failed lookup.
        fs::current_path(m_dir);
        // Every case starts with a program that records its arguments and exits 0.
        StandIn(0);
    }
    void TearDown() override {
        fs::current_path(m_oldCwd);
        ::setenv("PATH", m_oldPath.c_str(), 1);
        // Without this, a MailProgram set by one case would steer later cases away from the
        // program on PATH.
        platform::RegDeleteValue("", "MailProgram");
    }

    // Rewrites xdg-email in the scratch bin so it records into m_record and exits with exitCode.
    void StandIn(int exitCode) { pvtest::WriteMailStandIn(m_bin + "/xdg-email", m_record, exitCode); }

    std::string Picture(const std::string& name) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "jpeg";
        return path;
    }

    // Sends and returns what the program received (empty when it did not run).
    std::vector<std::string> Send(const CMailMessage& message, bool expectSent = true) {
        // Removing the old record lets an empty result mean that the program did not run during
        // this send.
        fs::remove(m_record);
        CMapiSession session;
        session.SetMessage(&message);
        EXPECT_EQ(session.SendMail(), expectSent);
        // Everything the assertions read is copied out here, because the session is destroyed when
        // this call returns.
        m_outcome = session.GetOutcome();
        m_result = session.GetLastResult();
        m_refused = session.GetRefusedAttachment();
        m_words = session.GetProgramWords();
        m_startError = session.GetStartError();
        return pvtest::ReadMailRecord(m_record);
    }

    std::string m_dir, m_bin, m_record, m_oldPath;
    fs::path m_oldCwd;
    Outcome m_outcome = Outcome::None;
    std::uint32_t m_result = 0;
    std::string m_refused;
    std::string m_words;
    int m_startError = 0;
};

using Args = std::vector<std::string>;

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// "line 001 of the complaint" to "line <last>...", 26 bytes each with its line break (none after the last).
std::string Lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %03d of the complaint", i);
        text += line;
        if (i < last)
            text += '\n';
    }
    return text;
}

} // namespace

// Without files, the program gets only the five text words. With files, each file gets its own
// --attach in list order, and m_attachmentNames is never passed on. Paths containing a space or
// leading dashes still arrive as single words.
TEST_F(MapiSessionTest, ArgumentVectorHasTextsAndOneAttachEachInOrder) {
    const std::string a = Picture("a b.jpg"), b = Picture("--b.jpg"), c = Picture("c.jpg");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> names;
        Args expected;
    } cases[] = {
        {"no file", {}, {}, {"--utf8", "--subject", "S", "--body", "B"}},
        {"one file", {a}, {}, {"--utf8", "--subject", "S", "--body", "B", "--attach", a}},
        {"display names dropped",
         {c, a, b},
         {"one", "two", "three"},
         {"--utf8", "--subject", "S", "--body", "B", "--attach", c, "--attach", a, "--attach", b}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CMailMessage message;
        message.m_subject = "S";
        message.m_noteText = "B";
        message.m_attachments = test.files;
        message.m_attachmentNames = test.names;
        EXPECT_EQ(Send(message), test.expected);
        EXPECT_EQ(m_outcome, Outcome::Sent);
        EXPECT_EQ(m_result, 0u);
    }
}

TEST_F(MapiSessionTest, ShellSyntaxArrivesVerbatimAndRunsNothing) {
    // Quotes, command substitution, & and | would each act if a shell read this text. The record
    // shows them unchanged, and no pwned file appears in either folder.
    const std::string hostile = "-x \"; $(touch pwned) & |";
    CMailMessage message;
    message.m_subject = hostile;
    message.m_noteText = hostile + "\n`touch pwned`";
    const Args got = Send(message);
    // The five words are --utf8, --subject, the subject, --body and the body, so indices 2 and 4
    // hold the two texts.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], hostile);
    EXPECT_EQ(got[4], message.m_noteText);
    EXPECT_FALSE(fs::exists(m_dir + "/pwned"));
    EXPECT_FALSE(fs::exists(m_bin + "/pwned"));
}

TEST_F(MapiSessionTest, SubjectIsOneLineAndBodyKeepsItsLineBreaks) {
    CMailMessage message;
    message.m_subject = "Line one\r\nLine two\tend";
    message.m_noteText = "Para one\r\n\r\nPara two\n";
    const Args got = Send(message);
    ASSERT_EQ(got.size(), 5u);
    // "\r\n" becomes two spaces and the tab becomes one, so each control byte maps to one space.
    // The body is passed exactly as given.
    EXPECT_EQ(got[2], "Line one  Line two end");
    EXPECT_EQ(got[4], message.m_noteText);
}

// Control bytes, NUL and some multibyte separators become spaces, and each invalid byte becomes
// the replacement sequence shown. The result is cut to 200 characters without splitting one. For
// example, 250 two-byte characters keep 200 (400 bytes), and 199 x plus one four-byte character is
// exactly 200 characters, so only "tail" is dropped.
TEST(MapiSubject, ControlsBecomeSpacesAndTheCutKeepsCharactersWhole) {
    const std::string e = "\xC3\xA9"; // two bytes, one character
    std::string longAccents;
    for (int i = 0; i < 250; ++i)
        longAccents += e;
    std::string cutAccents;
    for (int i = 0; i < 200; ++i)
        cutAccents += e;
    // The fields are std::string, so a case can hold an embedded NUL, built here with an explicit
    // length of 5.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a\rb\nc\td\x1F"
         "e\x7F"
         "f",
         "a b c d e f"},
        {std::string("nul\0x", 5), "nul x"},
        {"c1\xC2\x85|ls\xE2\x80\xA8|ps\xE2\x80\xA9", "c1 |ls |ps "},
        {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {longAccents, cutAccents},
        {std::string(199, 'x') + "\xF0\x9F\x93\xB7" + "tail", std::string(199, 'x') + "\xF0\x9F\x93\xB7"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.in);
        EXPECT_EQ(CMapiSession::OneLineSubject(test.in), test.out);
    }
}

// Exit 0 gives Sent, 3 gives NoMailProgram and any other listed code gives Failed. In every case
// the code is kept as the last result.
TEST_F(MapiSessionTest, ExitCodesGiveTheirOutcome) {
    struct Case {
        int exitCode;
        bool sent;
        Outcome outcome;
    } cases[] = {
        {0, true, Outcome::Sent},
        {3, false, Outcome::NoMailProgram},
        {4, false, Outcome::Failed},
        {255, false, Outcome::Failed},
    };
    CMailMessage message;
    message.m_subject = "S";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.exitCode);
        StandIn(test.exitCode);
        // A non-empty record shows the program ran even when the send fails.
        EXPECT_FALSE(Send(message, test.sent).empty());
        EXPECT_EQ(m_outcome, test.outcome);
        EXPECT_EQ(m_result, static_cast<std::uint32_t>(test.exitCode));
    }
}

TEST_F(MapiSessionTest, WhatTheProgramSaysOnItsErrorOutputIsKept) {
    CMailMessage message;
    struct Case {
        std::string complaint;
        std::string words;
    } cases[] = {
        {"", ""},
        {"xdg-email: no method available for opening 'mailto:'",
         "xdg-email: no method available for opening 'mailto:'"},
        {std::string(1500, 'a') + std::string(990, 'b'),
         std::string(9, 'a') + std::string(990, 'b')}, // the last 1000 bytes
        // Cut inside a two-byte or a three-byte character: the kept words start at a whole one.
        {Repeat("é", 800), Repeat("é", 499)},
        {Repeat("東", 400) + "x", Repeat("東", 332) + "x"},
        // Many lines: the words start at a whole line.
        {Lines(1, 100), Lines(63, 100)},
        // A long line ended by a short one: the short one, whole.
        {std::string(1500, 'a') + "\nstopped.", "stopped."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.complaint.size());
        // The program exits 4 and writes the complaint to its error output; nullptr means it waits
        // at no gate.
        pvtest::WriteMailStandIn(m_bin + "/xdg-email", m_record, 4, nullptr, test.complaint);
        EXPECT_FALSE(Send(message, false).empty());
        EXPECT_EQ(m_outcome, Outcome::Failed);
        EXPECT_EQ(m_words, test.words);
    }
}

// A program whose error output far outgrows what it may write to a file (its own file-size limit
// would end it at the first write past 4 KiB): the output never lands on disk, the send ends with the
// program's own exit code, and only the end of what it said is kept.
TEST_F(MapiSessionTest, FloodOfErrorOutputNeverReachesTheDiskAndKeepsItsEnd) {
    // The script limits its own file writes and then pours 8 MiB of x onto its error output. If
    // the session sent that output to a file, the script would be killed before exit 4, so an
    // m_result of 4 shows it was not.
    std::ofstream(m_bin + "/xdg-email") << "#!/bin/sh\n"
                                           "ulimit -f 8\n"
                                           "head -c 8388608 /dev/zero | tr '\\0' x >&2\n"
                                           "printf '\\nthe last words\\n' >&2\n"
                                           "exit 4\n";
    ::chmod((m_bin + "/xdg-email").c_str(), 0755);
    CMailMessage message;
    Send(message, false);
    EXPECT_EQ(m_outcome, Outcome::Failed);
    EXPECT_EQ(m_result, 4u);
    EXPECT_EQ(m_words, "the last words");
}

// PATH is set to the scratch bin alone, so no other xdg-email can be found.
TEST_F(MapiSessionTest, MissingOrUnstartableProgramIsNoMailProgram) {
    CMailMessage message;
    fs::remove(m_bin + "/xdg-email");
    ::setenv("PATH", m_bin.c_str(), 1);
    EXPECT_TRUE(Send(message, false).empty());
    EXPECT_EQ(m_outcome, Outcome::NoMailProgram);

    EXPECT_EQ(m_startError, 0); // nothing was found to start

    // Found but not startable: no interpreter line.
    std::ofstream(m_bin + "/xdg-email") << "echo hi\n";
    ::chmod((m_bin + "/xdg-email").c_str(), 0755);
    // The file is executable but has no interpreter line, so starting it fails and the start error
    // is non-zero, unlike the not-found case above.
    EXPECT_TRUE(Send(message, false).empty());
    EXPECT_EQ(m_outcome, Outcome::NoMailProgram);
    EXPECT_NE(m_startError, 0);

    // Not executable at all.
    StandIn(0);
    ::chmod((m_bin + "/xdg-email").c_str(), 0644);
    // Without execute permission the program does not run, and the outcome is again NoMailProgram,
    // not Failed.
    EXPECT_TRUE(Send(message, false).empty());
    EXPECT_EQ(m_outcome, Outcome::NoMailProgram);
}

TEST_F(MapiSessionTest, ProgramSettingIsAnAbsolutePathOrABareName) {
    CMailMessage message;
    const std::string elsewhere = m_dir + "/other-mailer";
    pvtest::WriteMailStandIn(elsewhere, m_record, 4);
    // An absolute MailProgram path is run instead of the program on PATH, as its exit code 4
    // shows.
    platform::RegWriteString("", "MailProgram", elsewhere);
    EXPECT_FALSE(Send(message, false).empty());
    EXPECT_EQ(m_outcome, Outcome::Failed); // its own exit code, not the PATH stand-in's 0
    EXPECT_EQ(m_result, 4u);

    // A relative path with '/' is refused even where it would resolve from the working folder.
    pvtest::WriteMailStandIn(m_bin + "/mail", m_record, 0);
    // Both settings contain a slash but are relative. Each is refused without running bin/mail, as
    // the empty record shows.
    for (const char* setting : {"bin/mail", "./bin/mail"}) {
        SCOPED_TRACE(setting);
        platform::RegWriteString("", "MailProgram", setting);
        EXPECT_TRUE(Send(message, false).empty());
        EXPECT_EQ(m_outcome, Outcome::NoMailProgram);
    }

    // A bare name is looked up on PATH.
    platform::RegWriteString("", "MailProgram", "mail");
    // The bare name mail is found on PATH as the scratch bin's script, which exits 0, so the send
    // succeeds.
    EXPECT_FALSE(Send(message).empty());
}

// A relative, missing, folder or empty attachment makes the send refuse before the program runs.
// The offending path is named even when it follows a good one.
TEST_F(MapiSessionTest, AttachmentsMustBeAbsolutePathsOfFiles) {
    const std::string good = Picture("good.jpg");
    // relative.jpg exists in the working folder, so it is refused for being relative, not for
    // being missing.
    Picture("relative.jpg");
    for (const std::string& bad :
         {std::string("relative.jpg"), m_dir + "/missing.jpg", m_dir, std::string()}) {
        SCOPED_TRACE(bad);
        CMailMessage message;
        message.m_attachments = {good, bad};
        EXPECT_TRUE(Send(message, false).empty());
        EXPECT_EQ(m_outcome, Outcome::BadAttachment);
        EXPECT_EQ(m_refused, bad);
    }
}

// Cancelling before SendMail means the program never starts, so no record is written.
TEST_F(MapiSessionTest, CancelledSessionStartsNothing) {
    CMailMessage message;
    CMapiSession session;
    session.SetMessage(&message);
    session.Cancel();
    EXPECT_FALSE(session.SendMail());
    EXPECT_EQ(session.GetOutcome(), Outcome::Cancelled);
    EXPECT_FALSE(fs::exists(m_record));
}
