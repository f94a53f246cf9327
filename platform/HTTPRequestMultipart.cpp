// The multipart POST of HTTPRequest: parts are stored formatted, the body is produced while it is
// sent, files in 10,240-byte blocks.

#include "platform/HTTPRequest.h"

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Part names go inside a quoted header value, so CR, LF, a double quote or NUL would break the
// header. The explicit length keeps NUL in the set.
bool FitPartName(const std::string& name) {
    return name.find_first_of(std::string("\r\n\"\0", 4)) == std::string::npos;
}

// The last component of a path with the characters that would break the header made harmless.
std::string SafeFileName(const std::string& path) {
    // Only the text after the last '/' is kept, so /tmp/a"b.jpg becomes a_b.jpg; a path ending in
    // '/' gives an empty name.
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) {
        if (c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\0')
            c = '_';
    }
    return name;
}

// "----PlumavistaFormBoundary" and 32 random hexadecimal digits.
std::string RandomBoundary() {
    unsigned char bytes[16];
    // An empty result makes PostMultipart fail before anything is sent.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string boundary = "----PlumavistaFormBoundary";
    for (unsigned char b : bytes) {
        boundary += hex[b >> 4];
        boundary += hex[b & 15];
    }
    return boundary;
}

// Owns a heap-held descriptor so it can live in a unique_ptr; a negative value from a failed open
// is not closed.
struct FdCloser {
    void operator()(int* fd) const {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using FileOwner = std::unique_ptr<int, FdCloser>;

// One piece of the body: bytes held in memory, or a file read block by block.
struct Piece {
    std::string bytes;
    // -1 marks a memory piece. Otherwise bytes stays empty and fileSize bytes are read from fd.
    int fd = -1;
    std::uint64_t fileSize = 0;
};

// Hands the pieces out in order, reporting progress after each memory piece and each file block.
class BodyStream {
public:
    BodyStream(std::vector<Piece> pieces, std::uint64_t total, ProgressCallback progress, void* data)
        : m_pieces(std::move(pieces)), m_total(total), m_progress(progress), m_data(data) {}

    // Fills the buffer across piece boundaries and returns less than size only once every piece is
    // out, with 0 then marking the end of the body. kAbortStream stops the upload after a failed
    // read.
    std::size_t Read(char* buffer, std::size_t size) {
        std::size_t written = 0;
        while (written < size && m_index < m_pieces.size()) {
            if (m_pending.empty() && !Refill())
                return platform::kAbortStream;
            // Refill can succeed with nothing pending, after an empty memory piece or a finished
            // file; the loop then moves on to the next piece.
            if (m_pending.empty())
                continue;
            const std::size_t n = std::min(size - written, m_pending.size() - m_offset);
            std::copy_n(m_pending.data() + m_offset, n, buffer + written);
            written += n;
            m_offset += n;
            // Progress counts only completed memory pieces and file blocks, never partial copies.
            if (m_offset == m_pending.size()) {
                m_sent += m_pending.size();
                m_pending.clear();
                m_offset = 0;
                Report();
            }
        }
        return written;
    }

private:
    // The next memory piece or file block into m_pending; false when a file read fails or the file
    // no longer has the size it was announced with.
    bool Refill() {
        Piece& piece = m_pieces[m_index];
        if (piece.fd < 0) {
            m_pending = std::move(piece.bytes);
            ++m_index;
            return true;
        }
        // Reached on the Refill after a file's last block; a zero-byte file ends here at once.
        // Resetting m_fileDone readies it for the next file.
        if (m_fileDone == piece.fileSize) {
            m_fileDone = 0;
            ++m_index;
            return true;
        }
        // Example: a 25,000-byte file goes out as blocks of 10,240, 10,240 and 4,520 bytes.
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(HTTPRequest::kBlockBytes, piece.fileSize - m_fileDone));
        m_pending.resize(want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::read(piece.fd, m_pending.data() + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            // An end of file before want means the file shrank. A file that grew is still read
            // only up to its announced size, so the total stays exact.
            if (n <= 0)
                return false;
            got += std::size_t(n);
        }
        m_fileDone += got;
        return true;
    }

    void Report() {
        // Skipped when there is no callback or the body is empty.
        if (m_progress && m_total > 0)
            m_progress(m_data, int(m_sent * 100 / m_total));
    }

    std::vector<Piece> m_pieces;
    std::size_t m_index = 0;
    std::string m_pending;
    std::size_t m_offset = 0;
    std::uint64_t m_fileDone = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_total;
    ProgressCallback m_progress;
    void* m_data;
};

} // namespace

bool HTTPRequest::AddPart(const std::string& name, const std::string& value) {
    // Stored fully formatted; the boundary line is added only when the body is built.
    if (int(m_textParts.size()) >= kMaxTextParts || !FitPartName(name))
        return false;
    m_textParts.push_back("Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n");
    return true;
}

bool HTTPRequest::AddPart(const std::string& name, int value) {
    return AddPart(name, std::to_string(value));
}

bool HTTPRequest::AddFilePart(const std::string& fieldName, const std::string& path) {
    if (int(m_fileParts.size()) >= kMaxFileParts || !FitPartName(fieldName))
        return false;
    // Every file is labelled image/jpeg, whatever its contents.
    m_fileParts.push_back({"Content-Disposition: form-data; name=\"" + fieldName + "\"; filename=\"" +
                               SafeFileName(path) + "\"\r\nContent-Type: image/jpeg\r\n\r\n",
                           path});
    return true;
}

bool HTTPRequest::PostMultipart(std::string& body) {
    if (!AllowedToSend())
        return false;
    const std::string boundary = RandomBoundary();
    if (boundary.empty())
        return false;
    const std::string delimiter = "--" + boundary;

    // Every file is opened and sized before anything is sent.
    std::vector<FileOwner> files;
    std::vector<Piece> pieces;
    std::uint64_t total = 0;
    for (const std::string& part : m_textParts) {
        pieces.push_back({delimiter + "\r\n" + part});
        total += pieces.back().bytes.size();
    }
    for (const FilePart& part : m_fileParts) {
        // The descriptors stay owned by files until this function returns, which is after the
        // blocking HttpPostStream; the pieces hold only copies of the numbers. On a failure, any
        // already opened are closed by their owners.
        files.emplace_back(new int(::open(part.path.c_str(), O_RDONLY | O_CLOEXEC)));
        struct stat st {};
        if (*files.back() < 0 || ::fstat(*files.back(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_lastResult = platform::HttpResult::Failed;
            ErrorText = "A file to upload cannot be read";
            return false;
        }
        pieces.push_back({delimiter + "\r\n" + part.header});
        pieces.push_back({{}, *files.back(), std::uint64_t(st.st_size)});
        pieces.push_back({"\r\n"});
        // The announced total must equal what BodyStream delivers: the header piece, the file's
        // size and the trailing CR LF (2 bytes).
        total += pieces[pieces.size() - 3].bytes.size() + std::uint64_t(st.st_size) + 2;
    }
    pieces.push_back({delimiter + "--\r\n"});
    total += pieces.back().bytes.size();

    // Added only after every file has been checked, so a failed open leaves HeaderText unchanged.
    AddHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Shared so that every copy of source reads from one stream position.
    auto stream = std::make_shared<BodyStream>(std::move(pieces), total, UploadProgress, UploadProgressData);
    const platform::BodySource source = [stream](char* buffer, std::size_t size) {
        return stream->Read(buffer, size);
    };
    platform::HttpResponse response;
    return Finish(
        platform::HttpPostStream(BuildUrl(false), HeaderLines(), total, source, m_options, response),
        response, body);
}
