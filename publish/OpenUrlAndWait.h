#pragma once

#include <string>

// The confirm callback the account page gives an account before the login (the photo-sharing
// provider's authorization). Asked from the login worker, it shows a small dialog on the
// user-interface thread: "Authorize..." opens the prompt (only an https address on the photo-sharing
// service's authorization host), "Complete Authorization" returns true, Cancel false. The answer is
// left as it is.
bool OpenUrlAndWait(void* userData, std::string& prompt, std::string& answer);

// True when the address may be opened for an authorization.
bool IsAuthorizationUrl(const std::string& url);
