#include "annotation/TagXmlFile.h"

#include "annotation/AnnotationPacket.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr int32_t kLargestSize = 1000000;

// The value of the first element at or after `from` whose start tag begins with `prefix`; `from`
// moves past that element's start tag. 0 when there is none.
int32_t NextSizeValue(std::string_view text, std::string_view prefix, std::size_t& from) {
    const std::size_t start = text.find(prefix, from);
    if (start == std::string_view::npos) {
        from = text.size();
        return 0;
    }
    const std::size_t close = text.find('>', start + prefix.size());
    if (close == std::string_view::npos) {
        from = text.size();
        return 0;
    }
    from = close + 1;
    const std::size_t end = text.find('<', from);
    const std::string value(
        text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    const int32_t n = ParseNoteInt(value.c_str());
    return n >= 1 && n <= kLargestSize ? n : 0;
}

void ReadPair(std::string_view text, std::string_view prefix, int32_t& x, int32_t& y) {
    std::size_t at = 0;
    x = NextSizeValue(text, prefix, at);
    y = x != 0 ? NextSizeValue(text, prefix, at) : 0;
}

} // namespace

bool ReadTagXmlFile(const std::string& path, std::string& text) {
    text.clear();
    // Only a regular file is read: a FIFO or device the user picked cannot hold the window.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::string read(kTagXmlReadLimit, '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < read.size()) {
        const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed)
        return false;
    read.resize(done);
    if (const std::size_t zero = read.find('\0'); zero != std::string::npos)
        read.resize(zero);
    text = std::move(read);
    return true;
}

TagXmlSizes ReadTagXmlSizes(std::string_view text) {
    TagXmlSizes sizes;
    ReadPair(text, "<pvx:size_", sizes.viewX, sizes.viewY);
    ReadPair(text, "<pvx:image_size_", sizes.imageX, sizes.imageY);
    return sizes;
}
