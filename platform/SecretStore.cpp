/*
 * Keeps a user's secrets either in the desktop keyring through libsecret or sealed with
 * AES-256-GCM inside the settings store, and reads them back from whichever form the stored value
 * shows. StoreLocked tries the keyring first and leaves a four-byte marker in the settings value,
 * falling back to sealing under a per-user key file; LoadSecret inspects the stored bytes to
 * choose the path and moves plain strings into one of the two forms. Every keyring call runs
 * through WithDeadline on a worker thread, and whether the keyring is usable is probed once and
 * cached in a locked Probe. The public calls take StoreLock, so a read followed by a rewrite never
 * interleaves with another thread's.
 */
#include "platform/SecretStore.h"

#include "platform/PrivateFiles.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Four-byte prefixes that tell the two stored forms apart: a sealed value starts with the first,
// and a keyring marker is exactly the second.
constexpr char kSealedMagic[] = "PVS1";
constexpr char kKeyringMagic[] = "PVK1";
constexpr std::size_t kMagicBytes = 4;
// Key, nonce and tag sizes for AES-256-GCM; a sealed value is 4 + 12 + ciphertext + 16 bytes, so a
// 10-byte secret seals to 42 bytes.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr auto kServiceDeadline = std::chrono::seconds(2);

// Serialises StoreSecret, LoadSecret and DeleteSecret; StoreLocked expects its caller to hold it.
std::mutex& StoreLock() {
    static std::mutex lock;
    return lock;
}

// ---- the keyring -----------------------------------------------------------------------------

const SecretSchema* Schema() {
    // One string attribute, "setting", holds the item name, and the null-named entry ends the
    // attribute list; store, lookup and clear all find items by that attribute.
    static const SecretSchema schema = {
        "org.plumavista.Secret",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Runs a blocking Secret Service call on its own thread and cancels it when the deadline passes, so
// a service that never answers (or a prompt nobody sees) cannot hang the program.
bool WithDeadline(const std::function<bool(GCancellable*)>& call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool result = false;
    // The worker captures these locals by reference, which is why the join below waits even after
    // a cancel: they must outlive the worker.
    std::thread worker([&] {
        const bool r = call(cancellable);
        std::lock_guard<std::mutex> lock(m);
        result = r;
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // wait_for returns false only when the deadline passes with done still unset; the cancel
        // then makes the blocking call give up, and the result is whatever that call returns.
        if (!cv.wait_for(lock, kServiceDeadline, [&] { return done; }))
            g_cancellable_cancel(cancellable);
    }
    worker.join();
    g_object_unref(cancellable);
    return result;
}

// The bus counts as reachable when its address is in the environment or the runtime folder holds a
// "bus" socket; without either, no library call is started at all.
bool SessionBusReachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

bool ProbeService() {
    if (!SessionBusReachable())
        return false;
    return WithDeadline([](GCancellable* cancellable) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
        if (!service) {
            g_clear_error(&error);
            return false;
        }
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
        // Only an existing, unlocked default collection counts, since storing into a locked one
        // could need an unlock prompt.
        const bool usable = collection && !secret_collection_get_locked(collection);
        g_clear_error(&error);
        if (collection)
            g_object_unref(collection);
        g_object_unref(service);
        return usable;
    });
}

// The cached probe result; known is false until the first probe and again after
// ResetSecretServiceProbe, and available means nothing while known is false.
struct Probe {
    std::mutex lock;
    bool known = false;
    bool available = false;
};

Probe& ServiceProbe() {
    static Probe probe;
    return probe;
}

// ("Blogs/me", "Pwd") names the item "Blogs/me/Pwd"; the same text is the associated data when
// sealing, so a sealed value copied under another key or name fails to open.
std::string ItemName(const std::string& key, const std::string& name) {
    return key + "/" + name;
}

bool KeyringStore(const std::string& item, const std::string& secret) {
    return WithDeadline([&](GCancellable* cancellable) {
        GError* error = nullptr;
        SecretValue* value =
            secret_value_new(secret.data(), gssize(secret.size()), "application/octet-stream");
        // The label shown in keyring tools is a fixed prefix plus the item name; storing again
        // with the same attribute replaces the earlier item.
        const gboolean ok = secret_password_store_binary_sync(
            Schema(), SECRET_COLLECTION_DEFAULT, ("Plumavista: " + item).c_str(), value, cancellable, &error,
            "setting", item.c_str(), nullptr);
        secret_value_unref(value);
        g_clear_error(&error);
        return ok == TRUE;
    });
}

bool KeyringLoad(const std::string& item, std::string& secret) {
    return WithDeadline([&](GCancellable* cancellable) {
        GError* error = nullptr;
        // A null value means either no matching item or an error; both read as false and leave
        // secret untouched.
        SecretValue* value = secret_password_lookup_binary_sync(Schema(), cancellable, &error, "setting",
                                                                item.c_str(), nullptr);
        g_clear_error(&error);
        if (!value)
            return false;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        secret.assign(bytes, length);
        secret_value_unref(value);
        return true;
    });
}

void KeyringDelete(const std::string& item) {
    // The outcome is ignored, because the settings value is removed afterwards either way.
    WithDeadline([&](GCancellable* cancellable) {
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), cancellable, &error, "setting", item.c_str(), nullptr);
        g_clear_error(&error);
        return true;
    });
}

// ---- the sealed form ---------------------------------------------------------------------------

bool ReadKeyFile(const std::string& path, std::string& key) {
    // O_NOFOLLOW refuses a symbolic link standing in place of the key.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    key.assign(kKeyBytes, '\0');
    // The key is trusted only when it is a regular file owned by this user, with no group or other
    // permission bits, and exactly 32 bytes long; key is resized to 32 bytes even when a check
    // fails.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                    (st.st_mode & 077) == 0 && st.st_size == off_t(kKeyBytes) &&
                    ::read(fd, key.data(), kKeyBytes) == ssize_t(kKeyBytes);
    ::close(fd);
    return ok;
}

// A new key is written to a private temporary file and linked into place, so no other process
// ever reads half a key and two processes starting at once agree on the one that won.
bool CreateKeyFile(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    // On a fresh account even the data folder above it may be missing.
    if (!MakePrivateFolder(folder))
        return false;
    std::string temp = folder + "/.secret-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char key[kKeyBytes];
    bool ok = RAND_bytes(key, sizeof key) == 1 && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    OPENSSL_cleanse(key, sizeof key);
    ok = ::close(fd) == 0 && ok;
    // link fails with EEXIST when another process linked its key first; that still counts as
    // success, and the caller then reads the winner's key, while the temporary name is removed in
    // every case.
    ok = ok && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    return ok;
}

bool UserKey(std::string& key) {
    const std::string path = SecretKeyFilePath();
    if (ReadKeyFile(path, key))
        return true;
    struct stat st {};
    // Anything at the path, even a dangling link, stops a new key from being made.
    if (::lstat(path.c_str(), &st) == 0)
        return false; // a key file we cannot trust is never replaced: its secrets would be lost
    return CreateKeyFile(path) && ReadKeyFile(path, key);
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool Seal(const std::string& key, const std::string& aad, const std::string& plain, std::string& sealed) {
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    // Leaves slack beyond the plaintext; GCM's final step writes no bytes here, so n + tail equals
    // the plaintext size.
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    unsigned char tag[kTagBytes];
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // The associated data goes in first with a null output buffer, then the plaintext; the tag can
    // only be fetched after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                          int(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), tag) != 1)
        return false;
    out.resize(std::size_t(n + tail));
    sealed.assign(kSealedMagic, kMagicBytes);
    sealed.append(reinterpret_cast<const char*>(nonce), kNonceBytes);
    sealed += out;
    sealed.append(reinterpret_cast<const char*>(tag), kTagBytes);
    return true;
}

bool Open(const std::string& key, const std::string& aad, const std::string& sealed, std::string& plain) {
    // Anything shorter than 32 bytes cannot hold the magic, nonce and tag; an empty ciphertext
    // still passes this check.
    if (sealed.size() < kMagicBytes + kNonceBytes + kTagBytes)
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagicBytes);
    const std::string cipher =
        sealed.substr(kMagicBytes + kNonceBytes, sealed.size() - kMagicBytes - kNonceBytes - kTagBytes);
    std::string tag = sealed.substr(sealed.size() - kTagBytes);
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    std::string out(cipher.size() + 16, '\0');
    int n = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // The expected tag must be set before the final step, which fails when the ciphertext, nonce,
    // tag or associated data were altered; the partial output is then wiped.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                          int(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(cipher.data()), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    out.resize(std::size_t(n + tail));
    plain = std::move(out);
    return true;
}

bool StoreLocked(const std::string& key, const std::string& name, const std::string& secret) {
    const std::string item = ItemName(key, name);
    // A failed keyring store falls through to the sealed form instead of failing, and the marker
    // is written only after the keyring has taken the secret.
    if (SecretServiceAvailable() && KeyringStore(item, secret))
        return RegWriteBinary(key, name, kKeyringMagic);
    std::string userKey, sealed;
    const bool ok = UserKey(userKey) && Seal(userKey, item, secret, sealed);
    // The user key is wiped on every path, including when reading it failed.
    OPENSSL_cleanse(userKey.data(), userKey.size());
    return ok && RegWriteBinary(key, name, sealed);
}

} // namespace

std::string SecretKeyFilePath() {
    return AppDataFolder() + "/Plumavista/secret.key";
}

bool SecretServiceAvailable() {
    Probe& probe = ServiceProbe();
    std::lock_guard<std::mutex> lock(probe.lock);
    // The lock is held through the probe, so concurrent first callers wait for a single probe of
    // up to the deadline instead of each probing on its own.
    if (!probe.known) {
        probe.available = ProbeService();
        probe.known = true;
    }
    return probe.available;
}

void ResetSecretServiceProbe() {
    Probe& probe = ServiceProbe();
    std::lock_guard<std::mutex> lock(probe.lock);
    probe.known = false;
}

bool StoreSecret(const std::string& key, const std::string& name, const std::string& secret) {
    std::lock_guard<std::mutex> lock(StoreLock());
    return StoreLocked(key, name, secret);
}

bool LoadSecret(const std::string& key, const std::string& name, std::string& secret) {
    std::lock_guard<std::mutex> lock(StoreLock());
    secret.clear();
    // RegIsStringValue is false for both the binary marker and sealed bytes, so only a plain text
    // value takes this path.
    if (RegIsStringValue(key, name)) {
        secret = RegReadString(key, name);
        if (!StoreLocked(key, name, secret))
            RegDeleteValue(key, name); // never left in the clear, even when it cannot be kept
        return true;
    }
    std::string stored;
    if (!RegReadBinary(key, name, stored))
        return false;
    const std::string item = ItemName(key, name);
    // A marker needs the keyring: with no service or no item the secret cannot be recovered and
    // stays empty.
    if (stored == kKeyringMagic)
        return SecretServiceAvailable() && KeyringLoad(item, secret);
    // Any other binary value without the sealed prefix is rejected before the key file is touched.
    if (stored.compare(0, kMagicBytes, kSealedMagic) != 0)
        return false;
    std::string userKey;
    const bool ok = UserKey(userKey) && Open(userKey, item, stored, secret);
    OPENSSL_cleanse(userKey.data(), userKey.size());
    if (!ok)
        secret.clear();
    return ok;
}

bool DeleteSecret(const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> lock(StoreLock());
    std::string stored;
    // A marker whose keyring is unreachable leaves its item behind, and the settings value is
    // deleted regardless.
    if (RegReadBinary(key, name, stored) && stored == kKeyringMagic && SecretServiceAvailable())
        KeyringDelete(ItemName(key, name));
    return RegDeleteValue(key, name);
}

} // namespace platform
