#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The import of the browser's grab queue, without any window: takes the queue of the grabbed-images
// folder, and for each record whose picture is still a regular file there gives it its comment
// (converting a picture that is not a JPEG first), indexes it with a sharing-history row and links
// it into its album (the default album when the record names none or an album that does not exist).
// The taken queue files are deleted after the pass. Runs on any thread; one import at a time.
struct GrabImportResult {
    int linked = 0;    // pictures linked into an album
    int lastAlbum = 0; // album and image of the last picture linked
    int lastImage = 0;
    bool lastHadId = false; // the last record that was indexed got an image id
};

// progress(percent) is called on the importing thread before each record. A pass always ends, so
// that no record is imported twice.
GrabImportResult ImportGrabQueue(const std::string& folder, int defaultAlbumId,
                                 const std::function<void(int percent)>& progress = {});
