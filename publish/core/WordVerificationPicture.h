#pragma once

#include <string>

// The word-verification picture of the question being asked: a private temporary file written by
// the web-form client just before it asks and removed right after; empty when the service's picture
// could not be loaded. The dialog that asks reads it on the user-interface thread.
void SetWordVerificationPicture(const std::string& path);
std::string GetWordVerificationPicture();
