/*
 * Holds the two factory hooks in function-local statics, so each exists on first use whatever the
 * order of static initialisation.
 */
#include "app/shell/AppResources.h"
#include "app/document/DocumentHooks.h"
#include "app/shell/OrganizerHooks.h"

#include <QtGlobal>

#include <mutex>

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

// Outside any namespace, as the resource initialiser needs.
static void RegisterResources() {
    Q_INIT_RESOURCE(resources);
}

void InitAppResources() {
    static std::once_flag once;
    // call_once registers the resources a single time, however often or from however many threads
    // this is called.
    std::call_once(once, RegisterResources);
}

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
