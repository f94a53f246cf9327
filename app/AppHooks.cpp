#include "app/DocumentHooks.h"
#include "app/OrganizerHooks.h"

namespace {

OrganizerViewFactory& OrganizerFactory() {
    static OrganizerViewFactory factory;
    return factory;
}

DocumentHostFactory& DocumentFactory() {
    static DocumentHostFactory factory;
    return factory;
}

} // namespace

void SetOrganizerViewFactory(OrganizerViewFactory factory) {
    OrganizerFactory() = std::move(factory);
}

const OrganizerViewFactory& GetOrganizerViewFactory() {
    return OrganizerFactory();
}

void SetDocumentHostFactory(DocumentHostFactory factory) {
    DocumentFactory() = std::move(factory);
}

const DocumentHostFactory& GetDocumentHostFactory() {
    return DocumentFactory();
}
