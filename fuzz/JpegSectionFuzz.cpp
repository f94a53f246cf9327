// Reads outside bytes as a JPEG segment table, checks that writing it unchanged gives the input back
// (fill bytes aside), changes the comment, writes the result in memory and checks that the output
// reads back to the same bytes.
#include "annotation/JpegSectionFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// True when out is the input with only 0xFF bytes left out: the fill bytes a rewrite may drop.
bool SameLessFillBytes(const std::uint8_t* in, std::size_t size, const std::vector<std::uint8_t>& out) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (j < out.size() && in[i] == out[j])
            ++j;
        else if (in[i] != 0xFF)
            return false;
    }
    return j == out.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JpegSectionFile file;
    if (!file.ReadSections(data, size, JpegReadMetadata | JpegReadImage))
        return 0;
    std::vector<std::uint8_t> unchanged;
    if (file.WriteToBuffer(unchanged) && !SameLessFillBytes(data, size, unchanged))
        std::abort();
    JpegSection* comment = file.FindSection(JpegMarkerCOM);
    if (comment == nullptr)
        comment = file.CreateSection(JpegMarkerCOM, {0x00, 0x02});
    if (comment != nullptr)
        file.SetSectionText("fuzzed comment", comment);

    std::vector<std::uint8_t> first;
    if (!file.WriteToBuffer(first))
        return 0;
    JpegSectionFile again;
    if (!again.ReadSections(first.data(), first.size(), JpegReadImage))
        std::abort();
    std::vector<std::uint8_t> second;
    if (!again.WriteToBuffer(second) || second != first)
        std::abort();
    const JpegSection& image = again.Section(again.Count() - 1);
    if (image.marker != JpegImageDataMarker || image.data != file.Section(file.Count() - 1).data)
        std::abort();
    return 0;
}
