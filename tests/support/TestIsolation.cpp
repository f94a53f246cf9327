/*
 * Gives each test process its own temporary home with XDG folders, points the environment at it
 * and removes it at exit. It also keeps the registry of Qt Test classes that the test main selects
 * from.
 */
#include "support/TestIsolation.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace pvtest {
namespace {

std::string g_root;

void RemoveRoot() {
    // Setting PV_KEEP_TEST_HOME leaves the folder in place after exit.
    if (!g_root.empty() && std::getenv("PV_KEEP_TEST_HOME") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
}

std::string MakeDir(const std::string& path) {
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
}

} // namespace

void IsolateProcess() {
    // Only the first call isolates; later calls keep the same root.
    if (!g_root.empty())
        return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "pvtest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in tmpl in place with a unique name.
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot create the isolated test folder");
    g_root = tmpl;
    const std::string home = MakeDir(g_root + "/home");
    const std::string config = MakeDir(home + "/.config");
    const std::string data = MakeDir(home + "/.local/share");
    const std::string cache = MakeDir(home + "/.cache");
    const std::string runtime = MakeDir(g_root + "/run");
    const std::string docs = MakeDir(home + "/Documents");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    ::setenv("PV_TEST_ROOT", g_root.c_str(), 1);
    // When no platform is chosen, Qt uses offscreen, which needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::atexit(RemoveRoot);
}

const std::string& IsolatedRoot() { return g_root; }

void CleanSettings() {
    if (g_root.empty())
        return;
    const std::string config = g_root + "/home/.config";
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    MakeDir(config);
}

std::string MakeScratchDir(const std::string& hint) {
    static std::mutex lock;
    static int counter = 0;
    // The counter is shared under the lock, so callers on several threads get distinct folders
    // such as pki-1 and pki-2.
    std::lock_guard<std::mutex> guard(lock);
    return MakeDir(g_root + "/" + hint + "-" + std::to_string(++counter));
}

namespace {

std::map<std::string, QTestRun>& QTests() {
    // A local static, so the map exists when registrations run during other files' static
    // initialisation.
    static std::map<std::string, QTestRun> tests;
    return tests;
}

std::string g_runningQTest;

} // namespace

bool RegisterQTest(const char* sourceFile, QTestRun run) {
    // The key is the source file's stem (tests/FooTest.cpp gives FooTest); a second registration
    // of the same name is refused and returns false.
    return QTests().emplace(std::filesystem::path(sourceFile).stem().string(), run).second;
}

QTestRun SelectQTest(const std::string& name) {
    const auto found = QTests().find(name);
    if (found == QTests().end())
        return nullptr;
    g_runningQTest = name;
    return found->second;
}

std::string RegisteredQTests() {
    std::string names;
    for (const auto& [name, run] : QTests())
        names += name + "\n";
    return names;
}

const std::string& RunningQTest() { return g_runningQTest; }

} // namespace pvtest
