#pragma once

#include "platform/Component.h"

#include <atomic>

// The grab component's interface as its callers see it: the browser-side script, and here the
// plumavista-grab host. One object is one grab: create, SetImageInfo, ShowGrabDialog, save the image
// to "GrabFilePath" (PlumavistaSnagSaveImage), CommitGrab, release.

// {ebd68cf6-3b60-49e6-9fb6-c93447c44a60}
constexpr nsIID IPLUMAVISTASNAG_IID = {
    0xebd68cf6, 0x3b60, 0x49e6, {0x9f, 0xb6, 0xc9, 0x34, 0x47, 0xc4, 0x4a, 0x60}};
// {601f927c-f6c7-481c-bcd5-22067470ca00}
constexpr nsCID PLUMAVISTASNAG_CID = {
    0x601f927c, 0xf6c7, 0x481c, {0xbc, 0xd5, 0x22, 0x06, 0x74, 0x70, 0xca, 0x00}};
constexpr const char* PLUMAVISTASNAG_CONTRACTID = "@plumavista.invalid/PlumavistaSnag;1";

class IPlumavistaSnag : public nsISupports {
public:
    // Slot 3: "123778" in *version, to be handed back to the module's Free.
    virtual nsresult GetComponentVersion(char** version) = 0;
    // Slot 4: asks name and album; on OK makes the target file and stores it in "GrabFilePath".
    virtual nsresult ShowGrabDialog(bool* accepted) = 0;
    // Slot 5: the image's address, the page it is on, and a comment.
    virtual nsresult SetImageInfo(const nsStringIn* source, const nsStringIn* refersTo,
                                  const nsStringIn* comments, bool* ok) = 0;
    // Slot 6: queues the saved image for the organizer; *ok only when the record was appended.
    virtual nsresult CommitGrab(const nsStringIn* text, bool* ok) = 0;

protected:
    ~IPlumavistaSnag() = default;
};

// The save the browser-side script would do, exported beside NSGetModule.
struct PlumavistaSnagSaveRequest {
    const char* url = nullptr;     // the image's address (http or https)
    const char* referer = nullptr; // the page, sent as Referer; may be null
    const char* target = nullptr;  // "GrabFilePath"
    const char* caFile = nullptr;  // extra trusted authorities (PEM); null: the system's
    long stallTimeoutMs = 0;       // 0: 30 seconds
    const std::atomic<int>* cancel = nullptr;
    // Called on the saving thread with the bytes so far and the announced total (0 unknown).
    void (*progress)(void* user, long long done, long long total) = nullptr;
    void* user = nullptr;
};

enum PlumavistaSnagSaveResult : int {
    kSnagSaveOk = 0,
    kSnagSaveCancelled = 1,
    kSnagSaveFailed = 2,
};

extern "C" {
using PlumavistaSnagSaveImageProc = int (*)(const PlumavistaSnagSaveRequest* request, char* message,
                                            unsigned messageSize);
}
