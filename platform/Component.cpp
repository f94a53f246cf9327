/*
 * Implements the shared pieces of the component interface: comparing and printing ids, converting
 * UTF-16 in-strings to UTF-8, malloc-based out-strings, and a generic module object.
 * NS_NewGenericModule wraps a static nsModuleInfo in a GenericModule holding one reference. The
 * host then asks it for components, which it finds by class id or contract id in the description
 * and builds with that component's own constructor. Strings the module hands out come from malloc
 * and come back through the module's Free.
 */
#include "platform/Component.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

bool nsID::operator==(const nsID& other) const {
    return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 && std::memcmp(m3, other.m3, sizeof m3) == 0;
}

std::string nsID::ToString() const {
    char text[40];
    // Writes 38 characters plus the terminator into the 40-byte buffer.
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", unsigned(m0),
                  unsigned(m1), unsigned(m2), m3[0], m3[1], m3[2], m3[3], m3[4], m3[5], m3[6], m3[7]);
    return text;
}

namespace {

using platform::AppendUtf8;

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

class GenericModule final : public nsIModule {
public:
    explicit GenericModule(const nsModuleInfo* info) : m_info(info) {}

    nsresult QueryInterface(const nsIID& iid, void** result) override {
        if (!result)
            return NS_ERROR_NULL_POINTER;
        // Only the module and base interfaces are answered, and both hand out the same pointer.
        if (iid == NS_IMODULE_IID || iid == NS_ISUPPORTS_IID) {
            AddRef();
            *result = static_cast<nsIModule*>(this);
            return NS_OK;
        }
        *result = nullptr;
        return NS_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    // The count starts at 0, so the creator's AddRef makes it 1 and the last Release deletes the
    // object.
    std::uint32_t Release() override {
        if (--m_refs != 0)
            return m_refs;
        delete this;
        return 0;
    }

    nsresult CreateInstance(nsISupports* outer, const nsCID& classId, const nsIID& iid,
                            void** result) override {
        // A linear search in description order; when class ids are duplicated, the first match
        // builds the component.
        for (std::uint32_t i = 0; i < m_info->componentCount; ++i) {
            if (m_info->components[i].cid == classId)
                return m_info->components[i].constructor(outer, iid, result);
        }
        return Unknown(result);
    }
    nsresult CreateInstanceByContractID(nsISupports* outer, const char* contractId, const nsIID& iid,
                                        void** result) override {
        // A null contract id skips the loop and reports not registered, as does a search where no
        // component has a matching contract id.
        for (std::uint32_t i = 0; contractId && i < m_info->componentCount; ++i) {
            const char* id = m_info->components[i].contractId;
            if (id && std::strcmp(id, contractId) == 0)
                return m_info->components[i].constructor(outer, iid, result);
        }
        return Unknown(result);
    }
    void Free(void* memory) override { std::free(memory); }

private:
    static nsresult Unknown(void** result) {
        if (result)
            *result = nullptr;
        return NS_ERROR_FACTORY_NOT_REGISTERED;
    }

    const nsModuleInfo* m_info;
    std::uint32_t m_refs = 0;
};

} // namespace

std::string nsStringInToUtf8(const nsStringIn& text) {
    std::string out;
    if (!text.data)
        return out;
    out.reserve(text.length);
    for (std::uint32_t i = 0; i < text.length; ++i) {
        const char16_t u = text.data[i];
        if (IsHigh(u) && i + 1 < text.length && IsLow(text.data[i + 1])) {
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text.data[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

char* nsAllocString(const std::string& text) {
    // One extra byte so the terminator is copied; the result is null when memory runs out.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

nsresult NS_NewGenericModule(const nsModuleInfo* info, nsIModule** result) {
    if (!result)
        return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (!info || info->version != NS_MODULEINFO_VERSION)
        return NS_ERROR_FAILURE;
    auto* module = new (std::nothrow) GenericModule(info);
    if (!module)
        return NS_ERROR_OUT_OF_MEMORY;
    module->AddRef();
    *result = module;
    return NS_OK;
}
