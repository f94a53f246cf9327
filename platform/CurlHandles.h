#pragma once

// Owners of libcurl handles and the ways every transfer of the program is run. Internal to platform:
// callers outside it use HttpClient.h and HTTPRequest.h.

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// A new easy handle (the library initialised once per process); null when libcurl has no memory.
CurlEasy NewCurlEasy();
CurlList MakeCurlList(const std::vector<std::string>& lines);

// Makes the handle keep and send cookies in the process's one in-memory cookie store, shared by
// every handle that asks for it (the web sign-ins rely on it).
void UseProcessCookies(CURL* c);

// Forgets every cookie of the process's store.
void ClearProcessCookies();

// Runs the transfer on a multi handle polled at most every 50 ms, so a cancel flag set from another
// thread ends it within one poll even when the server sends nothing. cancelled tells whether the
// flag ended it (the result is then CURLE_ABORTED_BY_CALLBACK).
CURLcode PerformPolled(CURL* c, const std::atomic<bool>* cancel, bool& cancelled);

// True for the results that mean the server's certificate or the TLS handshake failed.
bool IsTlsFailure(CURLcode code);

} // namespace platform
