#pragma once

#include <string>

// Passwords and tokens of the current user, kept under a settings value (key, name) such as
// ("Blogs/<account>", "Pwd"). Where a Secret Service answers (probed once, at most 2 s) the secret
// lives in the user's keyring and the value holds only a marker; otherwise the value holds the
// secret sealed with AES-256-GCM under a random key in $XDG_DATA_HOME/Plumavista/secret.key (0600,
// created exclusively). Nothing is ever stored in the clear. Safe from any thread.
namespace platform {

// False when neither store took the secret (the old value is then untouched).
bool StoreSecret(const std::string& key, const std::string& name, const std::string& secret);
// False (secret cleared) when the value is missing, its keyring item is gone, or the sealed bytes
// fail authentication. A plain string left by an older version is returned, moved into the store
// and removed from the settings.
bool LoadSecret(const std::string& key, const std::string& name, std::string& secret);
// Removes the value and its keyring item; true when nothing is left.
bool DeleteSecret(const std::string& key, const std::string& name);

// Whether a Secret Service with an unlocked default collection answered the probe.
bool SecretServiceAvailable();
// Probes again at the next call (tests change the session bus).
void ResetSecretServiceProbe();
// $XDG_DATA_HOME/Plumavista/secret.key
std::string SecretKeyFilePath();

} // namespace platform
