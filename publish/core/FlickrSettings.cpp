/*
 * Reads the photo-sharing settings in one pass. The four hosts come from the service settings, the
 * key and the ticket wait from the registry group, and the shared secret from the secret store.
 * The three Write methods store the key, the secret and the wait one at a time.
 */
#include "publish/core/FlickrSettings.h"

#include "platform/Registry.h"
#include "platform/SecretStore.h"

FlickrSettings FlickrSettings::Read() {
    FlickrSettings settings;
    settings.apiHost = ServiceSettings::Host(ServiceSettings::kPhotoApiHost);
    settings.authHost = ServiceSettings::Host(ServiceSettings::kPhotoAuthHost);
    settings.webHost = ServiceSettings::Host(ServiceSettings::kPhotoWebHost);
    settings.imageHost = ServiceSettings::Host(ServiceSettings::kPhotoImageHost);
    settings.apiKey = platform::RegReadString(ServiceSettings::kGroup, kApiKey);
    // On a failed load the secret is cleared, so the caller sees an empty secret rather than
    // whatever LoadSecret left in it.
    if (!platform::LoadSecret(ServiceSettings::kGroup, kSharedSecret, settings.sharedSecret))
        settings.sharedSecret.clear();
    const std::uint32_t wait =
        platform::RegReadDword(ServiceSettings::kGroup, kTicketWait, kDefaultTicketWaitSeconds);
    // A stored wait outside 1..kMaxTicketWaitSeconds falls back to the default. For example, 0 or
    // 5000 gives 120, while 600 stays 600.
    settings.ticketWaitSeconds = wait >= 1 && wait <= kMaxTicketWaitSeconds ? int(wait) : kDefaultTicketWaitSeconds;
    return settings;
}

bool FlickrSettings::WriteApiKey(const std::string& key) {
    return platform::RegWriteString(ServiceSettings::kGroup, kApiKey, key);
}

bool FlickrSettings::WriteSharedSecret(const std::string& secret) {
    return platform::StoreSecret(ServiceSettings::kGroup, kSharedSecret, secret);
}

bool FlickrSettings::WriteTicketWaitSeconds(int seconds) {
    // Seconds out of range are refused before the registry is touched, so only values that Read
    // would accept are ever written.
    return seconds >= 1 && seconds <= kMaxTicketWaitSeconds &&
           platform::RegWriteDword(ServiceSettings::kGroup, kTicketWait, std::uint32_t(seconds));
}
