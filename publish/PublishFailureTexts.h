#pragma once

#include "platform/HttpClient.h"

#include <QString>

#include <string>

class Flickr;

// What the wizards tell the user about a failed exchange with an online service: a service that
// could not be reached says so with its host and the reason, and only a refusal by the service reads
// as a failed sign-in.

// Why a host could not be reached, from the code the clients record for an exchange without an
// answer (the library's words when the code says no more).
QString UnreachableReason(int code, const std::string& libraryText);
// The same from the result of a request.
QString UnreachableReason(platform::HttpResult result, const std::string& libraryText);

// The blog wizard's message for a login that failed, from the publishing error state; empty when the
// user cancelled it.
QString BlogLoginFailureText();
// The error page's reason when the service could not be reached; empty for every other failure.
QString BlogUnreachableText();

// The photo-sharing client's last sign-in failure; empty when it signed in or the user gave up.
QString FlickrSignInFailureText(const Flickr& client);
