#pragma once

#include "publish/core/ServiceSettings.h"

#include <string>

// What the photo-sharing clients need besides their hosts: the application key issued by the service
// (the setting "PhotoApiKey" of the group "Services"), the shared secret issued with it (kept in the
// secret store under "Services"/"PhotoSharedSecret", never in the clear and never sent) and how long
// an upload ticket is waited for ("PhotoTicketWaitSeconds", 120 by default).
struct FlickrSettings {
    static constexpr const char* kApiKey = "PhotoApiKey";
    static constexpr const char* kSharedSecret = "PhotoSharedSecret";
    static constexpr const char* kTicketWait = "PhotoTicketWaitSeconds";
    static constexpr int kDefaultTicketWaitSeconds = 120;
    static constexpr int kMaxTicketWaitSeconds = 3600;

    ServiceHost apiHost;
    ServiceHost authHost;
    ServiceHost webHost;
    ServiceHost imageHost;
    std::string apiKey;
    std::string sharedSecret;
    int ticketWaitSeconds = kDefaultTicketWaitSeconds;

    static FlickrSettings Read();
    static bool WriteApiKey(const std::string& key);
    static bool WriteSharedSecret(const std::string& secret);
    static bool WriteTicketWaitSeconds(int seconds);
};
