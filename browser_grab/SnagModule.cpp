// The library's two entry points; everything else in it stays hidden.
#include "browser_grab/GrabSave.h"
#include "browser_grab/PlumavistaSnag.h"

#include <cstring>

namespace {

// The only component the module offers: its name, class id, contract id and the constructor that
// creates it.
const nsModuleComponentInfo kComponents[] = {
    {"PlumavistaSnag", PLUMAVISTASNAG_CID, PLUMAVISTASNAG_CONTRACTID, PlumavistaSnagConstructor},
};

// The last field is the entry count of kComponents and must change whenever a component is added
// there.
const nsModuleInfo kModuleInfo = {NS_MODULEINFO_VERSION, "\"PlumavistaSnagModule\"", kComponents, 1};

} // namespace

extern "C" __attribute__((visibility("default"))) nsresult NSGetModule(nsISupports*, const char*,
                                                                       nsIModule** result) {
    return NS_NewGenericModule(&kModuleInfo, result);
}

// Runs the save and copies its message back as UTF-8 with a terminating zero, cut to fit; a null
// request fails without writing to message.
extern "C" __attribute__((visibility("default"))) int
PlumavistaSnagSaveImage(const PlumavistaSnagSaveRequest* request, char* message, unsigned messageSize) {
    if (!request)
        return kSnagSaveFailed;
    QString text;
    const PlumavistaSnagSaveResult result = GrabSave::Run(*request, text);
    if (message && messageSize > 0) {
        const QByteArray utf8 = text.toUtf8();
        // For example, with messageSize 4 and 10 bytes of text, n is 3 and message[3] ends the
        // string.
        const size_t n = std::min(size_t(utf8.size()), size_t(messageSize - 1));
        std::memcpy(message, utf8.constData(), n);
        message[n] = '\0';
    }
    return result;
}
