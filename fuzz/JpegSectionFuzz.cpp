// Reads outside bytes as a JPEG segment table, checks that every segment taken stands in the input
// as it was read (a rewrite leaves out only the fill and stray bytes between segments), changes the
// comment, writes the result in memory and checks that the output reads back to the same bytes.
#include "annotation/JpegSectionFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// True when each segment of the table is found in the input in order, each with its 0xFF prefix,
// and the image data is all that follows the last of them.
bool SegmentsAsInInput(const std::uint8_t* in, std::size_t size, const JpegSectionFile& file) {
    const std::uint8_t* at = in + 2;
    const std::uint8_t* end = in + size;
    for (int i = 0; i + 1 < file.Count(); ++i) {
        const JpegSection& s = file.Section(i);
        std::vector<std::uint8_t> segment{0xFF, static_cast<std::uint8_t>(s.marker)};
        segment.insert(segment.end(), s.data.begin(), s.data.end());
        at = std::search(at, end, segment.begin(), segment.end());
        if (at == end)
            return false;
        at += segment.size();
    }
    const JpegSection& image = file.Section(file.Count() - 1);
    return image.data.size() == static_cast<std::size_t>(end - at) && std::equal(at, end, image.data.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JpegSectionFile file;
    if (!file.ReadSections(data, size, JpegReadMetadata | JpegReadImage))
        return 0;
    if (!SegmentsAsInInput(data, size, file))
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
