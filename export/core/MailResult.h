#pragma once

#include "platform/CMapiSession.h"

// The string-table id of the message that a finished send shows, or 0 when it shows none (sent,
// or stopped at exit). IDS_MAIL_NOT_FOUND and IDS_MAIL_SEND_ERROR take the program and its reason,
// IDS_MAIL_BAD_ATTACHMENT the refused path.
unsigned MailResultStringId(CMapiSession::Outcome outcome);
