#pragma once

#include "platform/HttpClient.h"

#include <string>

class HTTPRequest;

// How the blog clients turn a failed exchange into the publishing error state: the kind first, the
// code right after, and a text that never holds a password, cookie, body or address query.

// Codes for exchanges that got no answer, in the numbering the error pages know.
inline constexpr int kCodeNotResolved = 12007; // the host name was not found
inline constexpr int kCodeNoAnswer = 12029;    // the host refused or did not take the connection
inline constexpr int kCodeBroken = 12030;      // the exchange broke off
inline constexpr int kCodeTimedOut = 12002;    // nothing arrived in time
inline constexpr int kCodeUntrusted = 12045;   // the certificate or the TLS handshake failed
inline constexpr int kCodeCancelled = 12017;   // the user cancelled
inline constexpr int kCodeTooLarge = 12156;    // the answer was over the cap

// How a failure reads to the user: the service could not be reached at all (no answer: name not
// found, connection refused, timed out, secure connection refused), the service refused the user
// (kind 6, a status other than a server error), the user cancelled, or anything else.
enum class PublishFailureClass { None, Unreachable, Refused, Cancelled, Other };
PublishFailureClass ClassifyPublishFailure(int kind, int code);

// The code that goes with a request that got no answer, or with the result of one.
int FailureCode(const HTTPRequest& request);
int FailureCode(platform::HttpResult result);
// "host" or "host:port" of a request.
std::string RequestHostText(const HTTPRequest& request);
// kind, then the request's code, host and library text (TLS failures always give kind 3).
void ReportRequestFailure(int kind, const HTTPRequest& request);
// kind, the answer's status as code, the request's host and the service's answer as the text.
void ReportStatusFailure(int kind, const HTTPRequest& request, const std::string& answer);
// kind and code, no text change; no host.
void ReportFailure(int kind, int code);
// True when the exchange ran (sent) and answered 200; otherwise the failure is reported, a missing
// answer as an open failure, another status with statusKind and answer (the body) as the text.
bool AnsweredOk(bool sent, const HTTPRequest& request, int statusKind, const std::string& answer);
// A service's answer kept as the error text, cut to 2,000 bytes on a character boundary.
void SetServiceErrorText(const std::string& answer);

// False when the last error cannot go away by trying again: unreadable account settings (kind 2),
// a 401, 403 or 409 answer (409: the service will not take this post at all), a TLS failure.
bool PublishErrorWorthRetrying();
