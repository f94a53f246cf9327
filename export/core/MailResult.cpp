/*
 * Maps a send's outcome to the string id of its message; None, Sent and Cancelled fall through to
 * 0, so nothing is shown for them.
 */
#include "export/core/MailResult.h"

#include "resources/strings/StringTable.h"

unsigned MailResultStringId(CMapiSession::Outcome outcome) {
    switch (outcome) {
    case CMapiSession::Outcome::NoMailProgram:
        return IDS_MAIL_NOT_FOUND;
    case CMapiSession::Outcome::BadAttachment:
        return IDS_MAIL_BAD_ATTACHMENT;
    case CMapiSession::Outcome::Failed:
        return IDS_MAIL_SEND_ERROR;
    case CMapiSession::Outcome::None:
    case CMapiSession::Outcome::Sent:
    case CMapiSession::Outcome::Cancelled:
        break;
    }
    return 0;
}
