#pragma once

#include <cstdint>
#include <string>

// A minimal component interface for modules loaded into another program: 16-byte interface and class
// ids, a base of three slots (query-interface, add-ref, release), result codes, strings that cross
// the boundary, and the module object that creates components by class or contract id. Interfaces
// are classes of pure virtual functions only, so their slot order is their declaration order; they
// have no virtual destructor, and objects are only ever destroyed by their own Release.

using nsresult = std::uint32_t;

constexpr nsresult NS_OK = 0;
constexpr nsresult NS_ERROR_NOT_IMPLEMENTED = 0x80004001;
constexpr nsresult NS_NOINTERFACE = 0x80004002;
constexpr nsresult NS_ERROR_NULL_POINTER = 0x80004003;
constexpr nsresult NS_ERROR_FAILURE = 0x80004005;
constexpr nsresult NS_ERROR_OUT_OF_MEMORY = 0x8007000E;
constexpr nsresult NS_ERROR_NO_AGGREGATION = 0x80040110;
constexpr nsresult NS_ERROR_FACTORY_NOT_REGISTERED = 0x80040154;

constexpr bool NS_FAILED(nsresult r) {
    return (r & 0x80000000u) != 0;
}

struct nsID {
    std::uint32_t m0;
    std::uint16_t m1;
    std::uint16_t m2;
    std::uint8_t m3[8];

    bool operator==(const nsID& other) const;
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
    std::string ToString() const;
};
static_assert(sizeof(nsID) == 16);
using nsIID = nsID;
using nsCID = nsID;

// {00000000-0000-0000-c000-000000000046}
constexpr nsIID NS_ISUPPORTS_IID = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class nsISupports {
public:
    // Slot 0: the object as the asked interface, add-reffed, NS_OK; else *result null, NS_NOINTERFACE.
    virtual nsresult QueryInterface(const nsIID& iid, void** result) = 0;
    // Slot 1: the new count.
    virtual std::uint32_t AddRef() = 0;
    // Slot 2: the new count; the object is gone when it reaches 0.
    virtual std::uint32_t Release() = 0;

protected:
    ~nsISupports() = default;
};

// A string handed in: UTF-16 code units and their count (no terminator needed).
struct nsStringIn {
    const char16_t* data = nullptr;
    std::uint32_t length = 0;
};

// UTF-8 of an in-string; a lone surrogate becomes U+FFFD.
std::string nsStringInToUtf8(const nsStringIn& text);
// A zero-terminated copy of text that the receiver hands back to the module's Free.
char* nsAllocString(const std::string& text);

// {a1c6e0a4-5b1d-4c35-9d0e-3f7b2e5c8a61}
constexpr nsIID NS_IMODULE_IID = {
    0xa1c6e0a4, 0x5b1d, 0x4c35, {0x9d, 0x0e, 0x3f, 0x7b, 0x2e, 0x5c, 0x8a, 0x61}};

// What a module's entry point answers: it creates the module's components.
class nsIModule : public nsISupports {
public:
    // Slot 3
    virtual nsresult CreateInstance(nsISupports* outer, const nsCID& classId, const nsIID& iid,
                                    void** result) = 0;
    // Slot 4
    virtual nsresult CreateInstanceByContractID(nsISupports* outer, const char* contractId, const nsIID& iid,
                                                void** result) = 0;
    // Slot 5: releases memory the module handed out (out-strings).
    virtual void Free(void* memory) = 0;

protected:
    ~nsIModule() = default;
};

using nsConstructorProc = nsresult (*)(nsISupports* outer, const nsIID& iid, void** result);

// One component of a module.
struct nsModuleComponentInfo {
    const char* description;
    nsCID cid;
    const char* contractId;
    nsConstructorProc constructor;
};

constexpr std::uint32_t NS_MODULEINFO_VERSION = 0x15000;

// The description a module is built from.
struct nsModuleInfo {
    std::uint32_t version;
    const char* moduleName;
    const nsModuleComponentInfo* components;
    std::uint32_t componentCount;
};

// The module entry point's type: extern "C" nsresult NSGetModule(manager, location, result).
using nsGetModuleProc = nsresult (*)(nsISupports* componentManager, const char* location, nsIModule** result);

// A module object over a static description (add-reffed once into *result). NS_ERROR_FAILURE for a
// description of another version.
nsresult NS_NewGenericModule(const nsModuleInfo* info, nsIModule** result);
