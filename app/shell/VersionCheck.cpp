/*
 * Checks whether the product site announces a newer version than the running one, at most once per
 * day. Start runs RunOnce on m_thread. Stop raises m_cancel, which the HTTP request also watches,
 * then joins, and the destructor calls Stop so the thread never outlives the object. RunOnce
 * fetches the site's version page, cleans the answer with NormalizeVersionText and compares it
 * with IsVersionOlder, which reads both texts through ParseVersion.
 */
#include "app/shell/VersionCheck.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "platform/HTTPRequest.h"

#include <QUrl>

#include <cstdlib>

namespace {

// atoi of the text from pos.
int NumberAt(const std::string& text, size_t pos) {
    return std::atoi(text.c_str() + pos);
}

int Compare(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// Each found dot allows the next part, and atoi stops at the following dot: "3.10" sets major 3
// and minor 10, leaves release and build 0 and returns false; only four parts give true.
bool ParseVersion(int& major, int& minor, int& release, int& build, const std::string& text) {
    major = minor = release = build = 0;
    const size_t dot1 = text.find('.');
    if (text.empty() || dot1 == std::string::npos)
        return false;
    major = NumberAt(text, 0);
    const size_t dot2 = text.find('.', dot1 + 1);
    minor = NumberAt(text, dot1 + 1);
    if (dot2 == std::string::npos)
        return false;
    const size_t dot3 = text.find('.', dot2 + 1);
    release = NumberAt(text, dot2 + 1);
    if (dot3 == std::string::npos)
        return false;
    build = NumberAt(text, dot3 + 1);
    return true;
}

bool IsVersionOlder(const std::string& x, const std::string& y) {
    int a[4], b[4];
    ParseVersion(a[0], a[1], a[2], a[3], x);
    ParseVersion(b[0], b[1], b[2], b[3], y);
    for (int i = 0; i < 4; ++i)
        if (const int c = Compare(a[i], b[i]); c != 0)
            return c < 0;
    return false;
}

std::string NormalizeVersionText(const std::string& answer) {
    const auto first = answer.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::string text = answer.substr(first, answer.find_last_not_of(" \t\r\n") - first + 1);
    int parts = 1;
    int digits = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // At most 9 digits keeps every part below 10^9, inside int for atoi.
            if (++digits > 9)
                return {};
        } else if (ch == '.' && digits > 0 && parts < 4) {
            ++parts;
            digits = 0;
        } else {
            return {};
        }
    }
    return digits > 0 ? text : std::string();
}

VersionCheck::VersionCheck(std::function<void(const QString&)> onNewer) : m_onNewer(std::move(onNewer)) {}

VersionCheck::~VersionCheck() {
    Stop();
}

void VersionCheck::Start() {
    if (m_running)
        return;
    // A finished thread is still joinable, and assigning a new std::thread over it would call
    // std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    // Set before the thread exists, so IsRunning and a second Start see the check at once.
    m_running = true;
    m_thread = std::thread([this] {
        RunOnce();
        m_running = false;
    });
}

void VersionCheck::Stop() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool VersionCheck::RunOnce() {
    const int day = DayOfYear();
    // Only the day number is stored, so the same day of the year in a later year also counts as
    // already checked.
    if (DWORD(day) == ReadSettingDword(setting::VersionChecked))
        return false;
    // A failed request also counts as today's check.
    WriteSettingDword(setting::VersionChecked, DWORD(day));

    const QUrl site(m_config.site.isEmpty() ? ReadStringWithDefault(setting::ProductSite) : m_config.site);
    if (!site.isValid() || site.host().isEmpty())
        return false;
    HTTPRequest request;
    request.Secure = true; // only https is asked, whatever the setting names
    request.Host = site.host().toStdString();
    request.Port = site.port(0);
    request.Path = "/version.php";
    request.m_options.caFile = m_config.caFile;
    request.m_options.connectTimeoutMs = m_config.connectTimeoutMs;
    request.m_options.totalTimeoutMs = m_config.totalTimeoutMs;
    request.m_options.maxBodyBytes = 1024;
    request.m_options.cancel = &m_cancel;
    std::string body;
    if (!request.Get(body) || request.StatusCode != 200)
        return false;
    const std::string version = NormalizeVersionText(body);
    const std::string running =
        m_config.runningVersion.empty() ? GetModuleVersion() : m_config.runningVersion;
    // Cancel is tested after the request so that a Stop during the download never reports; onNewer
    // runs on whichever thread called RunOnce.
    if (version.empty() || !IsVersionOlder(running, version) || m_cancel)
        return false;
    if (m_onNewer)
        m_onNewer(QString::fromStdString(version));
    return true;
}
