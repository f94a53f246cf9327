/*
 * Tests the secret store in its two modes. Without a session bus, secrets are sealed with a
 * 32-byte key file and kept as binary registry values. Those tests check round-trips and that no
 * password text reaches either file. They also check that altered, moved or truncated blobs are
 * refused, that a plain legacy string moves into the store on its first read, that a loose key
 * file is neither used nor replaced, and that a missing data folder is made private. With a
 * keyring, one test relaunches the binary inside a private D-Bus session to run the other.
 */
#include "platform/SecretStore.h"
#include "platform/Registry.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kKey = "Blogs/My Blog";
const std::string kPassword = "p4ss w\xC3\xB6rd!";

std::string ReadSecretFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests of the sealed store run without a session bus.
class SealedSecrets : public ::testing::Test {
protected:
    // Removing the bus address and resetting the probe makes SecretServiceAvailable look again and
    // find no service, so every test here takes the sealed path. Deleting the key drops values
    // left by an earlier test.
    void SetUp() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        platform::ResetSecretServiceProbe();
        ASSERT_FALSE(platform::SecretServiceAvailable());
        platform::RegDeleteKey(kKey);
    }
};

TEST_F(SealedSecrets, RoundTripLeavesNoPasswordBytesOnDisk) {
    ASSERT_TRUE(platform::StoreSecret(kKey, "Pwd", kPassword));
    std::string loaded;
    ASSERT_TRUE(platform::LoadSecret(kKey, "Pwd", loaded));
    EXPECT_EQ(loaded, kPassword);

    struct stat st {};
    ASSERT_EQ(::stat(platform::SecretKeyFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    for (const std::string& file : {platform::SecretKeyFilePath(), platform::RegistryFilePath()})
        EXPECT_EQ(ReadSecretFile(file).find("p4ss"), std::string::npos) << file;

    // A second secret under the same key file; both stay readable.
    ASSERT_TRUE(platform::StoreSecret(kKey, "Token", "tok"));
    ASSERT_TRUE(platform::LoadSecret(kKey, "Token", loaded));
    EXPECT_EQ(loaded, "tok");
    EXPECT_TRUE(platform::DeleteSecret(kKey, "Token"));
    EXPECT_FALSE(platform::LoadSecret(kKey, "Token", loaded));
}

TEST_F(SealedSecrets, TamperedOrMovedBlobReadsAsNone) {
    ASSERT_TRUE(platform::StoreSecret(kKey, "Pwd", kPassword));
    std::string sealed;
    ASSERT_TRUE(platform::RegReadBinary(kKey, "Pwd", sealed));
    // Flips one bit at the first, sixth, middle and last byte in turn; each altered blob must fail
    // to open and must clear loaded, which starts as "stale".
    const size_t positions[] = {0, 5, sealed.size() / 2, sealed.size() - 1};
    for (size_t at : positions) {
        std::string bad = sealed;
        bad[at] = char(bad[at] ^ 0x01);
        platform::RegWriteBinary(kKey, "Pwd", bad);
        std::string loaded = "stale";
        EXPECT_FALSE(platform::LoadSecret(kKey, "Pwd", loaded)) << at;
        EXPECT_TRUE(loaded.empty());
    }
    // The sealed bytes belong to their value: copied under another name they do not open.
    platform::RegWriteBinary("Blogs/Other", "Pwd", sealed);
    std::string loaded;
    EXPECT_FALSE(platform::LoadSecret("Blogs/Other", "Pwd", loaded));
    // A blob cut to its first 10 bytes is refused as well.
    platform::RegWriteBinary(kKey, "Pwd", sealed.substr(0, 10));
    EXPECT_FALSE(platform::LoadSecret(kKey, "Pwd", loaded));
}

TEST_F(SealedSecrets, PlainPasswordMovesIntoTheStore) {
    ASSERT_TRUE(platform::RegWriteString(kKey, "Pwd", "legacy-secret"));
    std::string loaded;
    ASSERT_TRUE(platform::LoadSecret(kKey, "Pwd", loaded));
    EXPECT_EQ(loaded, "legacy-secret");
    // The first load converts the legacy value: afterwards it is no longer a string, its text is
    // gone from the registry file, and a second load reads the sealed copy.
    EXPECT_FALSE(platform::RegIsStringValue(kKey, "Pwd"));
    EXPECT_EQ(ReadSecretFile(platform::RegistryFilePath()).find("legacy-secret"), std::string::npos);
    ASSERT_TRUE(platform::LoadSecret(kKey, "Pwd", loaded));
    EXPECT_EQ(loaded, "legacy-secret");
}

TEST_F(SealedSecrets, UntrustedKeyFileIsNeverReplaced) {
    ASSERT_TRUE(platform::StoreSecret(kKey, "Pwd", kPassword));
    const std::string path = platform::SecretKeyFilePath();
    ::chmod(path.c_str(), 0644);
    std::string loaded;
    EXPECT_FALSE(platform::LoadSecret(kKey, "Pwd", loaded));
    // A 0644 key file blocks both reading and storing, and no new key is written over it;
    // restoring 0600 shows that the original key still opens the old password.
    EXPECT_FALSE(platform::StoreSecret(kKey, "Pwd", "new"));
    ::chmod(path.c_str(), 0600);
    EXPECT_TRUE(platform::LoadSecret(kKey, "Pwd", loaded));
    EXPECT_EQ(loaded, kPassword);
}

TEST_F(SealedSecrets, AFreshAccountWithoutADataFolderGetsOne) {
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string fresh = pvtest::MakeScratchDir("fresh") + "/not/yet/share";
    ::setenv("XDG_DATA_HOME", fresh.c_str(), 1);
    const bool stored = platform::StoreSecret(kKey, "Pwd", kPassword);
    std::string loaded;
    const bool loadedBack = platform::LoadSecret(kKey, "Pwd", loaded);
    const std::string keyFile = platform::SecretKeyFilePath();
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_TRUE(stored);
    EXPECT_TRUE(loadedBack);
    EXPECT_EQ(loaded, kPassword);
    EXPECT_EQ(keyFile.rfind(fresh, 0), 0u) << keyFile;
    // The new share folder, the subfolder made under it and the not/yet folder above it must all
    // be 0700.
    for (const std::string& folder : {fresh, fresh + "/Plumavista", fresh.substr(0, fresh.rfind('/'))}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

// Looks for an executable named name in each PATH entry; with PATH unset the stream is empty and
// the answer is false.
bool HasProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Runs inside a private session bus with an unlocked keyring (started by the test below).
TEST(KeyringSecrets, InsideSession) {
    if (!std::getenv("PV_KEYRING_SESSION"))
        GTEST_SKIP() << "runs only inside the keyring session of KeyringSecrets.RoundTrip";
    platform::ResetSecretServiceProbe();
    ASSERT_TRUE(platform::SecretServiceAvailable());
    ASSERT_TRUE(platform::StoreSecret(kKey, "Pwd", kPassword));
    std::string stored;
    ASSERT_TRUE(platform::RegReadBinary(kKey, "Pwd", stored));
    EXPECT_EQ(stored.find("p4ss"), std::string::npos);
    std::string loaded;
    ASSERT_TRUE(platform::LoadSecret(kKey, "Pwd", loaded));
    EXPECT_EQ(loaded, kPassword);
    EXPECT_TRUE(platform::DeleteSecret(kKey, "Pwd"));
    EXPECT_FALSE(platform::LoadSecret(kKey, "Pwd", loaded));
}

TEST(KeyringSecrets, RoundTrip) {
    if (std::getenv("PV_KEYRING_SESSION"))
        GTEST_SKIP() << "already inside the session";
    if (!HasProgram("dbus-run-session") || !HasProgram("gnome-keyring-daemon"))
        GTEST_SKIP()
            << "dbus-run-session or gnome-keyring-daemon missing (scripts/install-deps.sh installs them)";
    // Zero-filled and read with one byte to spare, because readlink adds no terminating null.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The daemon reads its unlock password from stdin. Exit code 3 marks a daemon that could not
    // start, which the parent turns into a skip. $0 is the test binary path passed after the
    // script.
    const std::string script =
        "printf 'test-login' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3; "
        "PV_KEYRING_SESSION=1 \"$0\" --gtest_filter=KeyringSecrets.InsideSession";
    std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", script, self};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "dbus-run-session", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "gnome-keyring-daemon could not start an unlocked keyring here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
