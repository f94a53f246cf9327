#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The settings store of the current user (the stand-in for "Software\Plumavista").
// A key is a group name such as "Search" or "Blogs" (nested keys with '/' or '\'); the empty key
// holds the top-level values (stored in the General group). Every call is safe from any thread
// and writes reach the file before the call returns, so other processes see them.
namespace platform {

// $XDG_CONFIG_HOME/Plumavista/Plumavista.ini
std::string RegistryFilePath();

// A missing value, or a stored text that is not an unsigned 32-bit number, reads as def.
std::uint32_t RegReadDword(const std::string& key, const std::string& name, std::uint32_t def);
bool RegWriteDword(const std::string& key, const std::string& name, std::uint32_t value);

// A missing value reads as def.
std::string RegReadString(const std::string& key, const std::string& name, const std::string& def = {});
bool RegWriteString(const std::string& key, const std::string& name, const std::string& value);

// Raw bytes (a binary value); false and bytes untouched when missing.
bool RegReadBinary(const std::string& key, const std::string& name, std::string& bytes);
bool RegWriteBinary(const std::string& key, const std::string& name, const std::string& bytes);

bool RegHasValue(const std::string& key, const std::string& name);
// True when the value exists and was stored as a string (not as binary bytes or a number).
bool RegIsStringValue(const std::string& key, const std::string& name);
// True when the value is gone afterwards (also when it never existed).
bool RegDeleteValue(const std::string& key, const std::string& name);
// Removes the key with all its values and sub-keys.
bool RegDeleteKey(const std::string& key);

// Names of the values directly in key, sorted.
std::vector<std::string> RegListValues(const std::string& key);
// Names of the sub-keys directly under key, sorted.
std::vector<std::string> RegListKeys(const std::string& key);

} // namespace platform
