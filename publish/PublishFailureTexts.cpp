/*
 * Turns failure states into user messages. Unreachable codes map to fixed reasons; blog failures
 * are read from the publishing error state and sorted by ClassifyPublishFailure; Flickr sign-in
 * failures are read from the client's last exchange. An empty text means there is nothing to show.
 */
#include "publish/PublishFailureTexts.h"

#include "app/shell/StringTable.h"
#include "export/core/PublishErrorState.h"
#include "publish/core/Flickr.h"
#include "publish/core/PublishFailure.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString UnreachableReason(int code, const std::string& libraryText) {
    switch (code) {
    case kCodeNotResolved:
        return LoadString(IDS_NET_NOT_RESOLVED);
    case kCodeNoAnswer:
        return LoadString(IDS_NET_REFUSED);
    case kCodeTimedOut:
        return LoadString(IDS_NET_TIMED_OUT);
    case kCodeUntrusted:
        return LoadString(IDS_NET_TLS_REFUSED);
    default:
        // A code with no fixed text falls back to the library's words.
        return FromUtf8(libraryText);
    }
}

QString UnreachableReason(platform::HttpResult result, const std::string& libraryText) {
    // The request result is first turned into the same code by FailureCode.
    return UnreachableReason(FailureCode(result), libraryText);
}

QString BlogUnreachableText() {
    const int code = GetPublishErrorCode();
    // Every class but Unreachable gives an empty text.
    if (ClassifyPublishFailure(GetPublishErrorKind(), code) != PublishFailureClass::Unreachable)
        return {};
    return LoadString(IDS_BLOG_UNREACHABLE)
        .arg(FromUtf8(GetPublishErrorHost()), UnreachableReason(code, GetPublishErrorText()));
}

QString BlogLoginFailureText() {
    const int code = GetPublishErrorCode();
    const QString answer = FromUtf8(GetPublishErrorText()).trimmed();
    switch (ClassifyPublishFailure(GetPublishErrorKind(), code)) {
    case PublishFailureClass::Cancelled:
        return {};
    case PublishFailureClass::Unreachable:
        return BlogUnreachableText();
    case PublishFailureClass::Refused:
        // A refusal gives the plain failed-login text, with the service's trimmed answer added
        // after a blank line when there is one.
        return answer.isEmpty() ? LoadString(IDS_BLOG_LOGIN_FAILED)
                                : LoadString(IDS_BLOG_LOGIN_FAILED) + QStringLiteral("\n\n") +
                                      LoadString(IDS_BLOG_SERVICE_ANSWER).arg(answer);
    // Both None and Other fall through to the host-based texts below.
    case PublishFailureClass::None:
    case PublishFailureClass::Other:
        break;
    }
    const QString host = FromUtf8(GetPublishErrorHost());
    if (host.isEmpty()) {
        // Nothing was asked of a service: the account's own values are wrong.
        const int kind = GetPublishErrorKind();
        // Kinds PublishErrorAccountSettings and PublishErrorOpen blame the settings with
        // IDS_BLOG_REASON_2; any other kind gives the plain failed-login text.
        const bool settings = kind == PublishErrorAccountSettings || kind == PublishErrorOpen;
        return LoadString(settings ? IDS_BLOG_REASON_2 : IDS_BLOG_LOGIN_FAILED);
    }
    // An answer that could not be read names only the host; any other failure names the host and
    // the code.
    QString text = GetPublishErrorKind() == PublishErrorAnswer
                       ? LoadString(IDS_BLOG_LOGIN_UNREADABLE).arg(host)
                       : LoadString(IDS_BLOG_LOGIN_ERROR).arg(host, QString::number(code));
    if (!answer.isEmpty())
        text += QStringLiteral("\n\n") + LoadString(IDS_BLOG_SERVICE_ANSWER).arg(answer);
    return text;
}

QString FlickrSignInFailureText(const Flickr& client) {
    // A user name or a declined login means there is no failure to report.
    if (!client.GetUserName().empty() || client.LoginDeclined())
        return {};
    const Flickr::NoAnswer& none = client.LastNoAnswer();
    if (none.result == platform::HttpResult::Cancelled)
        return {};
    // Any result other than Ok or Cancelled means the service was not reached, so the message
    // gives the host and the reason.
    if (none.result != platform::HttpResult::Ok)
        return LoadString(IDS_FLICKR_UNREACHABLE)
            .arg(FromUtf8(none.host), UnreachableReason(none.result, none.text));
    // The service answered with an error, so its message and code are shown.
    if (client.HasError())
        return LoadString(IDS_FLICKR_SIGN_IN_REFUSED)
            .arg(FromUtf8(client.GetErrorMessage()), QString::number(client.GetErrorCode()));
    // An answer without an error and without a user reads as unreadable.
    return LoadString(IDS_FLICKR_SIGN_IN_UNREADABLE);
}
