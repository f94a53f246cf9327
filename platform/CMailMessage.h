#pragma once

#include <string>
#include <vector>

// One message handed to the user's mail program. Texts are UTF-8. The recipient lists stay empty:
// the user picks recipients in the mail program. Display names are kept for callers that fill them,
// but the mail program has no way to take them and they are not passed on.
struct CMailMessage {
    std::string m_subject;
    std::string m_noteText;
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    std::vector<std::string> m_attachments;     // absolute paths of existing regular files
    std::vector<std::string> m_attachmentNames; // empty, or one per attachment
};
