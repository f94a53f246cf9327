#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Version texts are major.minor.release.build; missing or non-numeric parts read as 0.
bool ParseVersion(int& major, int& minor, int& release, int& build, const std::string& text);
// True when x is an older version than y.
bool IsVersionOlder(const std::string& x, const std::string& y);
// The answer of the site as a version: surrounding white space removed, then 1 to 4 numbers of at
// most 9 digits separated by dots; anything else gives an empty text.
std::string NormalizeVersionText(const std::string& answer);

// The daily check for a newer version, on its own thread. Runs at most once per day of the year
// ("VersionChecked"); a newer version found is handed to onNewer on the worker thread.
class VersionCheck {
public:
    struct Config {
        QString site;               // scheme, host and port; empty: the "ProductSite" setting
        std::string caFile;         // extra trusted authorities (tests)
        std::string runningVersion; // empty: the program's own
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 20000;
    };

    explicit VersionCheck(std::function<void(const QString& version)> onNewer);
    ~VersionCheck();
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    void SetConfig(Config config) { m_config = std::move(config); }
    // Starts a check unless one is running.
    void Start();
    // Ends a running check at once and waits for its thread.
    void Stop();
    bool IsRunning() const { return m_running; }

    // One check on the calling thread; true when a newer version was reported.
    bool RunOnce();

private:
    Config m_config;
    std::function<void(const QString&)> m_onNewer;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
