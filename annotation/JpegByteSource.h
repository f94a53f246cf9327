#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Byte input shared by the JPEG segment scanners: an open file or bytes in memory.
namespace jpegio {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Next byte, or -1 at the end.
    virtual int Get() = 0;
    // Up to size bytes; returns how many were read.
    virtual std::size_t Read(std::uint8_t* out, std::size_t size) = 0;
    // Everything left; false when reading fails.
    virtual bool ReadRest(std::vector<std::uint8_t>& out) = 0;
    // A file's descriptor and the position reached, for leaving the rest in the file; -1 when none.
    virtual int Descriptor([[maybe_unused]] std::int64_t& position) const { return -1; }
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : m_file(file) {}
    int Get() override {
        const int c = std::getc(m_file);
        return c == EOF ? -1 : c;
    }
    std::size_t Read(std::uint8_t* out, std::size_t size) override {
        return std::fread(out, 1, size, m_file);
    }
    int Descriptor(std::int64_t& position) const override {
        position = std::ftell(m_file);
        return position < 0 ? -1 : fileno(m_file);
    }
    bool ReadRest(std::vector<std::uint8_t>& out) override {
        out.clear();
        const long here = std::ftell(m_file);
        if (here >= 0 && std::fseek(m_file, 0, SEEK_END) == 0) {
            const long end = std::ftell(m_file);
            if (end < here || std::fseek(m_file, here, SEEK_SET) != 0)
                return false;
            out.resize(static_cast<std::size_t>(end - here));
            if (Read(out.data(), out.size()) != out.size())
                return false;
        }
        // Whatever the size said, take what is really there (a pipe, a growing file).
        std::uint8_t chunk[65536];
        for (;;) {
            const std::size_t n = Read(chunk, sizeof chunk);
            out.insert(out.end(), chunk, chunk + n);
            if (n < sizeof chunk)
                return !std::ferror(m_file);
        }
    }

private:
    std::FILE* m_file;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(bytes ? size : 0) {}
    int Get() override { return m_pos < m_size ? m_bytes[m_pos++] : -1; }
    std::size_t Read(std::uint8_t* out, std::size_t size) override {
        const std::size_t n = std::min(size, m_size - m_pos);
        if (n > 0)
            std::memcpy(out, m_bytes + m_pos, n);
        m_pos += n;
        return n;
    }
    bool ReadRest(std::vector<std::uint8_t>& out) override {
        out.assign(m_bytes + m_pos, m_bytes + m_size);
        m_pos = m_size;
        return true;
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// How reading one segment ended.
enum class SegmentRead { Ok, TooMuchPadding, InvalidMarker, NoMemory, Truncated };

// Reads the segment that follows the previous one: the 0xFF prefix with up to five fill bytes,
// the marker, the two length bytes and the body. data holds the length bytes and then the body.
// Bytes before the prefix that belong to no segment (stray bytes, and FF 00, which marks no
// segment) are skipped as the JPEG decoder skips them: the segments taken are the ones it reads,
// and a rewrite leaves the stray bytes out.
inline SegmentRead ReadSegment(ByteSource& source, int& marker, std::vector<std::uint8_t>& data) {
    constexpr int kMaxFillBytes = 5;
    for (;;) {
        int c = source.Get();
        while (c >= 0 && c != 0xFF)
            c = source.Get();
        if (c < 0) {
            marker = -1;
            return SegmentRead::InvalidMarker;
        }
        marker = source.Get();
        for (int fill = 0; marker == 0xFF && fill < kMaxFillBytes; ++fill)
            marker = source.Get();
        if (marker == 0xFF)
            return SegmentRead::TooMuchPadding;
        if (marker != 0x00)
            break;
    }
    const int hi = source.Get();
    const int lo = source.Get();
    if (marker < 0 || hi < 0 || lo < 0 || ((hi << 8) | lo) < 2)
        return SegmentRead::InvalidMarker;
    const std::size_t length = static_cast<std::size_t>((hi << 8) | lo);
    try {
        data.resize(length);
    } catch (const std::bad_alloc&) {
        return SegmentRead::NoMemory;
    }
    data[0] = static_cast<std::uint8_t>(hi);
    data[1] = static_cast<std::uint8_t>(lo);
    if (source.Read(data.data() + 2, length - 2) != length - 2)
        return SegmentRead::Truncated;
    return SegmentRead::Ok;
}

} // namespace jpegio
