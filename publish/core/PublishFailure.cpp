#include "publish/core/PublishFailure.h"

#include "export/core/PublishErrorState.h"
#include "index/DbDate.h"
#include "platform/HTTPRequest.h"
#include "publish/core/ServiceSettings.h"

int FailureCode(const HTTPRequest& request) {
    switch (request.m_lastResult) {
    case platform::HttpResult::Untrusted:
        return kCodeUntrusted;
    case platform::HttpResult::TimedOut:
        return kCodeTimedOut;
    case platform::HttpResult::Cancelled:
        return kCodeCancelled;
    case platform::HttpResult::TooLarge:
        return kCodeTooLarge;
    default:
        return kCodeNoAnswer;
    }
}

void ReportRequestFailure(int kind, const HTTPRequest& request) {
    const int code = FailureCode(request);
    ReportFailure(code == kCodeUntrusted ? PublishErrorOpen : kind, code);
    SetPublishErrorText(CutUtf8(request.ErrorText, ServiceSettings::kMaxErrorText));
}

void ReportFailure(int kind, int code) {
    SetPublishErrorKind(kind);
    SetPublishErrorCode(code);
}

bool AnsweredOk(bool sent, const HTTPRequest& request, int statusKind) {
    if (!sent) {
        ReportRequestFailure(PublishErrorOpen, request);
        return false;
    }
    if (request.StatusCode != 200) {
        ReportFailure(statusKind, request.StatusCode);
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
