#pragma once

#include <string>

class HTTPRequest;

// How the blog clients turn a failed exchange into the publishing error state: the kind first, the
// code right after, and a text that never holds a password, cookie, body or address query.

// Codes for exchanges that got no answer, in the numbering the error pages know.
inline constexpr int kCodeNoAnswer = 12029;  // no connection, broken exchange
inline constexpr int kCodeTimedOut = 12002;  // nothing arrived in time
inline constexpr int kCodeUntrusted = 12045; // the certificate or the TLS handshake failed
inline constexpr int kCodeCancelled = 12017; // the user cancelled
inline constexpr int kCodeTooLarge = 12156;  // the answer was over the cap

// The code that goes with a request that got no answer.
int FailureCode(const HTTPRequest& request);
// kind, then the request's code, then its library text (TLS failures always give kind 3).
void ReportRequestFailure(int kind, const HTTPRequest& request);
// kind and code, no text change.
void ReportFailure(int kind, int code);
// True when the exchange ran (sent) and answered 200; otherwise the failure is reported, a missing
// answer as an open failure, another status with statusKind.
bool AnsweredOk(bool sent, const HTTPRequest& request, int statusKind);
// A service's answer kept as the error text, cut to 2,000 bytes on a character boundary.
void SetServiceErrorText(const std::string& answer);

// False when the last error cannot go away by trying again: unreadable account settings (kind 2),
// a 401, 403 or 409 answer (409: the service will not take this post at all), a TLS failure.
bool PublishErrorWorthRetrying();
