// Outside bytes as a presentation script file: every record read must be complete and consistent,
// and writing the steps read and reading them back must give the same steps.
#include "annotation/PresentationStep.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PresentationScript script;
    if (!ParsePresentationScript(bytes, script))
        return 0;
    for (const PresentationStep& step : script.steps)
        if (step.name.size() > kStepNameBytes)
            std::abort();
    PresentationScript again;
    if (!ParsePresentationScript(SerializePresentationScript(script), again) ||
        !(again.steps == script.steps))
        std::abort();
    return 0;
}
