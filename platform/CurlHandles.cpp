/*
 * Builds and runs libcurl transfers for the platform layer. Global libcurl setup runs once through
 * InitCurlOnce, before the first easy handle or the cookie share is created. One lazily built
 * CookieShare holds the process's cookies, and easy handles join it through UseProcessCookies;
 * libcurl then calls its Lock and Unlock around each access. PerformPolled drives a single easy
 * handle through its own multi handle so that a cancel flag can be checked between short polls.
 */
#include "platform/CurlHandles.h"

#include <array>
#include <mutex>

namespace platform {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The process's cookie store: one share handle whose cookie data every handle reaches under a lock.
class CookieShare {
public:
    CookieShare() {
        InitCurlOnce();
        m_share = curl_share_init();
        if (!m_share)
            return;
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~CookieShare() {
        if (m_share)
            curl_share_cleanup(m_share);
    }
    CURLSH* Handle() const { return m_share; }

private:
    // One mutex per kind of shared data; the modulo keeps the index inside the array.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<CookieShare*>(user)->m_locks[std::size_t(data) % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<CookieShare*>(user)->m_locks[std::size_t(data) % kLocks].unlock();
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* m_share = nullptr;
    std::array<std::mutex, kLocks> m_locks;
};

CookieShare& Cookies() {
    // Built on first use, and C++ guarantees it is constructed only once even across threads.
    static CookieShare share;
    return share;
}

} // namespace

CurlEasy NewCurlEasy() {
    InitCurlOnce();
    return CurlEasy(curl_easy_init());
}

CurlList MakeCurlList(const std::vector<std::string>& lines) {
    CurlList list;
    for (const std::string& line : lines) {
        // With a null head the first append creates the list, and later appends return the same
        // head. The head is moved back into list so that a failure partway through frees what was
        // already built.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown)
            return {};
        (void)list.release();
        list.reset(grown);
    }
    return list;
}

void UseProcessCookies(CURL* c) {
    if (!Cookies().Handle())
        return;
    curl_easy_setopt(c, CURLOPT_SHARE, Cookies().Handle());
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
}

void ClearProcessCookies() {
    CurlEasy c = NewCurlEasy();
    if (!c)
        return;
    // A throwaway handle attached to the share, so "ALL" empties the shared store rather than a
    // private one.
    UseProcessCookies(c.get());
    curl_easy_setopt(c.get(), CURLOPT_COOKIELIST, "ALL");
}

CURLcode PerformPolled(CURL* c, const std::atomic<bool>* cancel, bool& cancelled) {
    cancelled = false;
    CurlMulti multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    for (;;) {
        // Checked before each step, so a flag set before the call ends it before any transfer
        // runs.
        if (cancel && cancel->load()) {
            cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
            result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    // Detached before the multi handle is cleaned up, which leaves the caller's easy handle
    // usable.
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

bool IsTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return true;
    default:
        return false;
    }
}

} // namespace platform
