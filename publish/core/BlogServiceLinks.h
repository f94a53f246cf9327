#pragma once

#include <string>

// The blog wizard's settings in the group "Services": where its sign-up links lead and which account
// is the classic blog service's. A missing value reads as its default; a link setting that is not an
// https address also reads as its default.
namespace BlogServiceLinks {

inline constexpr const char* kSignUpUrl = "BlogSignUpUrl";           // https://<BlogWebHost>/signup.g
inline constexpr const char* kJournalCreateUrl = "JournalCreateUrl"; // https://www.<JournalDomain>/create.bml
inline constexpr const char* kClassicAccount = "ClassicBlogAccount"; // the account a first run writes

std::string SignUpUrl();
std::string JournalCreateUrl();
std::string ClassicAccountName();
// True for an https or http address with a host: the only links the wizard hands to the desktop.
bool IsWebLink(const std::string& url);

} // namespace BlogServiceLinks
