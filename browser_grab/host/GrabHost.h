#pragma once

#include <QString>
#include <QStringList>

#include <string>

// What the host is asked to grab.
struct GrabHostConfig {
    std::string library; // libPlumavistaSnag.so
    std::string caFile;  // extra trusted authorities for the download (PEM); empty: the system's
    long stallTimeoutMs = 0;
    std::string imageUrl;
    std::string pageUrl;
    std::string title;
};

enum GrabHostExit : int {
    kGrabHostGrabbed = 0,
    kGrabHostCancelled = 1,
    kGrabHostFailed = 2,
};

// Plays the browser's part for the grab component: loads the library, creates the component by its
// contract id and makes the calls the browser-side script makes, with the image saved on a worker
// thread behind a progress dialog that can cancel it. Runs on the user-interface thread.
class GrabHost {
public:
    explicit GrabHost(GrabHostConfig config);
    GrabHostExit Run();

    // The component's version text, once asked.
    const std::string& ComponentVersion() const { return m_version; }
    // The last message shown to the user; empty when none.
    const QString& LastMessage() const { return m_message; }

    // Reads "[--library FILE] [--ca-file FILE] [--] IMAGE-URL [PAGE-URL [TITLE]]"; false when it is not
    // that. Nothing after "--" or after IMAGE-URL is an option.
    static bool ParseArguments(const QStringList& args, GrabHostConfig& config);

private:
    GrabHostExit Fail(const QString& message);
    GrabHostExit Grab(void* library);
    int SaveWithProgress(void* saveProc, const std::string& target);

    GrabHostConfig m_config;
    std::string m_version;
    QString m_message;
};
