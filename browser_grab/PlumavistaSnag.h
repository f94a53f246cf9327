#pragma once

#include "browser_grab/GrabState.h"
#include "browser_grab/IPlumavistaSnag.h"

// The grab component: one object is one grab, with its own state (a second object never touches the
// first one's). Used on the user-interface thread only; the reference count is not atomic.
class PlumavistaSnag final : public IPlumavistaSnag {
public:
    PlumavistaSnag();

    nsresult QueryInterface(const nsIID& iid, void** result) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    nsresult GetComponentVersion(char** version) override;
    nsresult ShowGrabDialog(bool* accepted) override;
    nsresult SetImageInfo(const nsStringIn* source, const nsStringIn* refersTo, const nsStringIn* comments,
                          bool* ok) override;
    nsresult CommitGrab(const nsStringIn* text, bool* ok) override;

    // The name field from the page's address (GrabTarget::NameFromAddress).
    void DeriveGrabName();
    const GrabState& State() const { return m_state; }

private:
    ~PlumavistaSnag() = default;
    void ReadSavedAlbum();
    void SaveAlbum();

    std::uint32_t m_refs = 0;
    GrabState m_state;
};

// Creates a PlumavistaSnag asked for iid: NS_ERROR_NO_AGGREGATION with an outer object.
nsresult PlumavistaSnagConstructor(nsISupports* outer, const nsIID& iid, void** result);
