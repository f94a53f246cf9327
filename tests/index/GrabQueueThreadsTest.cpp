/*
 * Checks that records appended to the grab queue by four threads, while a fifth thread keeps
 * calling GrabQueueFile::Take on the folder, are each read exactly once. Each record's Source
 * holds its AlbumId as text, so a torn or mixed record shows up as a mismatch.
 */
#include "index/GrabQueueFile.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

// Threads of one process append while another takes the queue over and over; each record must be
// read exactly once and whole.
TEST(GrabQueueThreads, AppendsWhileTakingLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kAppends = 200;
    const std::string folder = pvtest::MakeScratchDir("grabbed") + "/";
    const std::string queue = folder + GrabQueueFile::kFileName;
    const std::string picture = folder + "p_1.jpg";
    std::ofstream(picture) << "picture";

    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kAppends; ++i) {
                GrabRecord rec;
                // The ids w*10000+i stay distinct because kAppends is under 10000. For example,
                // writer 3's append 199 gives 30199, so the map can count every record on its own.
                rec.AlbumId = w * 10000 + i;
                rec.FilePath = picture;
                rec.Source = std::to_string(rec.AlbumId);
                if (!GrabQueueFile::Append(queue, rec))
                    ++failures;
            }
        });
    }
    std::atomic<bool> done{false};
    std::map<int32_t, int> seen;
    std::thread reader([&] {
        bool last = false;
        while (!last) {
            // Reading done before Take guarantees one more Take after every writer has joined, so
            // the records appended last are still collected.
            last = done.load();
            const GrabQueueFile::Taken taken = GrabQueueFile::Take(folder);
            for (const GrabRecord& rec : taken.records) {
                ++seen[rec.AlbumId];
                EXPECT_EQ(rec.Source, std::to_string(rec.AlbumId));
            }
            // The reader removes the files Take handed back only after it has counted their
            // records.
            for (const std::string& f : taken.files)
                ::unlink(f.c_str());
        }
    });
    for (std::thread& t : writers)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(seen.size(), size_t(kWriters * kAppends));
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << id;
}

} // namespace
