#include "annotation/PresentationStep.h"

#include "annotation/AnnotationPacket.h"
#include "platform/PrivateFiles.h"

#include <fstream>

namespace {

void PutInt(std::string& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Reads little-endian integers and raw bytes from the front of a byte range.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    size_t Left() const { return m_bytes.size() - m_pos; }
    bool GetInt(int32_t& value) {
        if (Left() < 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += 4;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool GetBytes(size_t count, std::string& out) {
        if (Left() < count)
            return false;
        out.assign(m_bytes.substr(m_pos, count));
        m_pos += count;
        return true;
    }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

// A name that fits is kept byte for byte (as read from a file); a longer one is cut before the
// character that would cross the limit.
std::string StepNameForFile(const std::string& name) {
    return name.size() <= kStepNameBytes ? name : CutUtf8(name, kStepNameBytes);
}

void PutStep(std::string& out, const PresentationStep& step) {
    const std::string name = StepNameForFile(step.name);
    PutInt(out, step.createdAs);
    PutInt(out, step.number);
    PutInt(out, step.seconds);
    PutInt(out, static_cast<int32_t>(step.boxes.size()));
    PutInt(out, step.reserved);
    PutInt(out, static_cast<int32_t>(name.size()));
    out += name;
    for (int32_t box : step.boxes)
        PutInt(out, box);
}

// One record; false when it is incomplete or its counts cannot be right.
bool GetStep(ByteReader& in, PresentationStep& step) {
    int32_t tags = 0;
    int32_t nameLength = 0;
    if (!in.GetInt(step.createdAs) || !in.GetInt(step.number) || !in.GetInt(step.seconds) ||
        !in.GetInt(tags) || !in.GetInt(step.reserved) || !in.GetInt(nameLength))
        return false;
    if (tags < 0 || nameLength < 0 || static_cast<size_t>(nameLength) > kStepNameBytes)
        return false;
    if (!in.GetBytes(static_cast<size_t>(nameLength), step.name))
        return false;
    // Checked before anything is allocated: a huge count in a short file ends here.
    if (static_cast<size_t>(tags) > in.Left() / 4)
        return false;
    step.boxes.resize(static_cast<size_t>(tags));
    for (int32_t& box : step.boxes)
        in.GetInt(box);
    return true;
}

} // namespace

std::string SerializePresentationScript(const PresentationScript& script) {
    std::string out;
    PutInt(out, script.boxCount);
    for (const PresentationStep& step : script.steps)
        PutStep(out, step);
    return out;
}

bool ParsePresentationScript(std::string_view bytes, PresentationScript& script) {
    ByteReader in(bytes);
    script = {};
    if (!in.GetInt(script.boxCount))
        return false;
    while (in.Left() > 0) {
        PresentationStep step;
        if (!GetStep(in, step))
            break;
        script.steps.push_back(std::move(step));
    }
    return true;
}

bool ReadPresentationScriptFile(const std::string& path, PresentationScript& script) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string bytes(kScriptFileMax, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad())
        return false;
    bytes.resize(static_cast<size_t>(file.gcount()));
    return ParsePresentationScript(bytes, script);
}

bool WritePresentationScriptFile(const std::string& path, const PresentationScript& script) {
    return platform::WritePrivateFile(path, SerializePresentationScript(script));
}
