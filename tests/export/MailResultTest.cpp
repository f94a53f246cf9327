/*
 * Checks that MailResultStringId gives each mail outcome its message string id, with 0 for sent,
 * cancelled and none so that those show no message.
 */
#include "export/core/MailResult.h"
#include "resources/strings/StringTable.h"

#include <gtest/gtest.h>

TEST(MailResult, EachOutcomeShowsItsMessageOrNone) {
    using Outcome = CMapiSession::Outcome;
    const struct {
        Outcome outcome;
        unsigned id;
    } cases[] = {
        {Outcome::Sent, 0},
        {Outcome::Cancelled, 0},
        {Outcome::None, 0},
        {Outcome::NoMailProgram, IDS_MAIL_NOT_FOUND},
        {Outcome::Failed, IDS_MAIL_SEND_ERROR},
        {Outcome::BadAttachment, IDS_MAIL_BAD_ATTACHMENT},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MailResultStringId(test.outcome), test.id) << static_cast<int>(test.outcome);
}
