/*
 * Turns failed HTTP exchanges into the shared publishing error state and classifies that state for
 * the user. Library results become numeric codes through FailureCode, and the Report functions set
 * kind, code, host and text in that order. ClassifyPublishFailure and PublishErrorWorthRetrying
 * read the state back to choose the message and whether a retry is offered.
 */
#include "publish/core/PublishFailure.h"

#include "export/core/PublishErrorState.h"
#include "index/DbDate.h"
#include "platform/HTTPRequest.h"
#include "publish/core/ServiceSettings.h"

// The checks run in order: cancellation by kind or code comes first, then the four no-answer codes
// whatever the kind, then status answers. A status of 404 is Refused, while 503, a broken exchange
// or a too-large answer is Other.
PublishFailureClass ClassifyPublishFailure(int kind, int code) {
    if (kind == PublishErrorNone)
        return PublishFailureClass::None;
    if (kind == PublishErrorCancelled || code == kCodeCancelled)
        return PublishFailureClass::Cancelled;
    switch (code) {
    case kCodeNotResolved:
    case kCodeNoAnswer:
    case kCodeTimedOut:
    case kCodeUntrusted:
        return PublishFailureClass::Unreachable;
    default:
        break;
    }
    if (kind == PublishErrorStatus && (code < 500 || code > 599))
        return PublishFailureClass::Refused;
    return PublishFailureClass::Other;
}

int FailureCode(const HTTPRequest& request) {
    return FailureCode(request.m_lastResult);
}

// Any result not listed, success included, maps to kCodeBroken.
int FailureCode(platform::HttpResult result) {
    switch (result) {
    case platform::HttpResult::Untrusted:
        return kCodeUntrusted;
    case platform::HttpResult::TimedOut:
        return kCodeTimedOut;
    case platform::HttpResult::Cancelled:
        return kCodeCancelled;
    case platform::HttpResult::TooLarge:
        return kCodeTooLarge;
    case platform::HttpResult::NotResolved:
        return kCodeNotResolved;
    case platform::HttpResult::NotConnected:
        return kCodeNoAnswer;
    default:
        return kCodeBroken;
    }
}

// A port of zero or less means the request uses the scheme's default, so only the host is shown.
std::string RequestHostText(const HTTPRequest& request) {
    return request.Port > 0 ? request.Host + ":" + std::to_string(request.Port) : request.Host;
}

void ReportRequestFailure(int kind, const HTTPRequest& request) {
    const int code = FailureCode(request);
    // A certificate or handshake failure is always recorded as an open failure, whatever kind the
    // caller passed.
    ReportFailure(code == kCodeUntrusted ? PublishErrorOpen : kind, code);
    SetPublishErrorHost(RequestHostText(request));
    SetPublishErrorText(CutUtf8(request.ErrorText, ServiceSettings::kMaxErrorText));
}

void ReportStatusFailure(int kind, const HTTPRequest& request, const std::string& answer) {
    ReportFailure(kind, request.StatusCode);
    SetPublishErrorHost(RequestHostText(request));
    SetServiceErrorText(answer);
}

// Clears the host so a later Report call sets it only when it knows one.
void ReportFailure(int kind, int code) {
    SetPublishErrorKind(kind);
    SetPublishErrorCode(code);
    SetPublishErrorHost({});
}

bool AnsweredOk(bool sent, const HTTPRequest& request, int statusKind, const std::string& answer) {
    if (!sent) {
        ReportRequestFailure(PublishErrorOpen, request);
        return false;
    }
    if (request.StatusCode != 200) {
        ReportStatusFailure(statusKind, request, answer);
        return false;
    }
    return true;
}

void SetServiceErrorText(const std::string& answer) {
    SetPublishErrorText(CutUtf8(answer, ServiceSettings::kMaxErrorText));
}

bool PublishErrorWorthRetrying() {
    const int kind = GetPublishErrorKind();
    const int code = GetPublishErrorCode();
    if (kind == PublishErrorAccountSettings || code == kCodeUntrusted || code == kCodeCancelled)
        return false;
    return code != 401 && code != 403 && code != 409;
}
