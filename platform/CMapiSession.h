#pragma once

#include "platform/CMailMessage.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Sends one message by running the desktop's mail program (the "MailProgram" setting, default
// "xdg-email") with the subject, the body and one attachment argument per file, as an argument
// vector: no shell ever sees the texts. The end of what the program writes to its error output is
// kept, so a failure can be told in its own words. The program only opens a compose window; the user picks the
// recipients and sends there. One session serves one send; Cancel may be called from another thread.
class CMapiSession {
public:
    enum class Outcome {
        None,          // nothing sent yet
        Sent,          // the program ended with 0
        NoMailProgram, // not found, refused, not started, or it reported no mail tool (exit 3)
        BadAttachment, // an attachment is not an absolute path of a regular file; nothing started
        Failed,        // the program ended with another code (the last result)
        Cancelled,     // the wait was cancelled; the program keeps running
    };

    static constexpr const char* kProgramSetting = "MailProgram";
    static constexpr const char* kDefaultProgram = "xdg-email";
    static constexpr std::size_t kMaxSubjectChars = 200;
    // Exit code by which the mail program says it found no mail tool.
    static constexpr int kExitNoMailTool = 3;

    CMapiSession();
    ~CMapiSession();
    CMapiSession(const CMapiSession&) = delete;
    CMapiSession& operator=(const CMapiSession&) = delete;

    void SetMessage(const CMailMessage* message) { m_message = message; }
    const CMailMessage* GetMessage() const { return m_message; }

    // Starts the mail program and waits for it to end (or for Cancel). True only when it ended
    // with 0. Blocks: call it on a worker thread.
    bool SendMail();
    // The mail program's exit code of the last send (0 before any; 0xFFFFFFFF when it died by a
    // signal).
    std::uint32_t GetLastResult() const;
    Outcome GetOutcome() const;
    // The attachment that was refused (for BadAttachment).
    std::string GetRefusedAttachment() const;
    // The mail program of the last send as the setting names it.
    std::string GetProgramName() const;
    // What it wrote to its error output before it ended (its end, at most 1000 bytes from a line or
    // character boundary, trimmed); empty when nothing, or when the wait was cancelled.
    std::string GetProgramWords() const;
    // Why it could not be started (an errno value); 0 when it started or was not found at all.
    int GetStartError() const;
    // No logon ever happens, so there is nothing to log off from.
    bool Logoff() { return false; }
    // Stops the wait of a running or coming SendMail at once; the mail program is left running.
    void Cancel();
    bool IsCancelled() const;

    // The argument vector after the program name (exposed for the tests of the texts).
    static std::vector<std::string> BuildArguments(const CMailMessage& message);
    // A one-line subject: control characters become spaces, at most kMaxSubjectChars characters.
    static std::string OneLineSubject(const std::string& subject);
    // The program to run: an absolute path, or a bare name found on PATH; empty when it is
    // neither (a relative path with '/') or cannot be found as an executable file.
    static std::string ResolveProgram(const std::string& setting);

private:
    void Finish(Outcome outcome, std::uint32_t result);
    bool CheckAttachments(const CMailMessage& message);
    bool WaitForExit(int pid, int& status, int errorFd, std::string& words);

    const CMailMessage* m_message = nullptr;
    const int m_wakeFd; // made readable by Cancel, to end the wait at once
    mutable std::mutex m_lock; // guards the fields below
    bool m_cancelled = false;
    Outcome m_outcome = Outcome::None;
    std::uint32_t m_lastResult = 0;
    std::string m_refused;
    std::string m_programName;
    std::string m_programWords;
    int m_startError = 0;
};
