#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One step of a tags presentation: which boxes of the picture it shows, for how long, and where it
// stands in the play order. The number of tags a step holds is boxes.size(); the file stores it.
struct PresentationStep {
    int32_t number = 0;         // place in the play order, 1 for the first
    std::vector<int32_t> boxes; // indices into the view's boxes, in the order they were added
    int32_t createdAs = 0;      // the number the step had when it was made
    int32_t seconds = 0;        // how long it shows (0 lasts one tick, like 1)
    int32_t reserved = 0;
    std::string name; // UTF-8, at most kStepNameBytes bytes; empty for an unnamed step

    friend bool operator==(const PresentationStep&, const PresentationStep&) = default;
};

// The longest step name the file keeps, in bytes.
constexpr size_t kStepNameBytes = 31;
// The most of a script file that is read.
constexpr size_t kScriptFileMax = 1024 * 1024;

// A script as the file holds it: the picture's box count when it was saved, then the steps.
struct PresentationScript {
    int32_t boxCount = 0;
    std::vector<PresentationStep> steps;
};

// The file's bytes: the box count and every step, little-endian, no framing. Names longer than
// kStepNameBytes are cut on a character boundary.
std::string SerializePresentationScript(const PresentationScript& script);

// Reads the box count and every complete record. A record that runs past the end, a negative tag
// count or a name longer than kStepNameBytes ends the reading there; earlier records stay. False
// (nothing read) when the bytes do not even hold the box count.
bool ParsePresentationScript(std::string_view bytes, PresentationScript& script);

// Reads at most kScriptFileMax bytes of the file and parses them; false when the file cannot be
// read or holds no box count.
bool ReadPresentationScriptFile(const std::string& path, PresentationScript& script);

// Writes the script through a temporary file in the same folder and renames it over the old one;
// false (old file untouched) on any failure.
bool WritePresentationScriptFile(const std::string& path, const PresentationScript& script);
