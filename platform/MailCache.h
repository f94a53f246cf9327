#pragma once

#include <chrono>
#include <string>

// Attachments handed to the mail program must outlive the send: the program returns before the
// mail client reads them. They are kept in folders of their own under the user's cache and removed
// at a later start.
namespace platform {

// $XDG_CACHE_HOME/Plumavista/mail (empty when the cache location is unknown).
std::string MailCacheFolder();

// Moves file (made mode 0600 first) into a new folder (mode 0700) under the mail cache, keeping its
// name. Returns the new path; on failure returns empty, leaves the file where it was and
// nothing in the cache.
std::string MoveToMailCache(const std::string& file);

// Removes the folders under the mail cache last changed more than maxAge ago; returns how many.
int CleanMailCache(std::chrono::seconds maxAge = std::chrono::hours(24));

} // namespace platform
