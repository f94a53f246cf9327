#pragma once

#include <cstdint>
#include <string>

class CQuillNote;

// The size of a w x h picture whose longer side becomes size (the height when both are equal);
// smaller pictures are enlarged. Computed in 64 bits; sides never below 1.
void ResizedSize(int w, int h, int size, int& newW, int& newH);

// The JPEG bytes of the picture resized to size at the quality. With carryNote the source's
// annotation comes along, rescaled to the new size; with fitMatte its mat is then fitted around the
// tags and the caption. The decoder reduces by DCT scaling first, so a large picture is never
// decoded at full size for a small copy. False when the source is not a readable JPEG or the
// annotation cannot be written.
bool EncodeResizedPicture(const std::string& sourceBytes, int size, int quality, bool carryNote,
                          bool fitMatte, std::string& out);

// The file forms: read the source, write the target through a temporary file renamed into place.
bool ResizePicture(const std::string& source, const std::string& target, int size, int quality,
                   bool carryNote);
// The same at the fixed quality of region crops.
bool ResizeRegionPicture(const std::string& source, const std::string& target, int size, bool carryNote);

// Sets the note's mat to the picture (w x h) grown around every tag box (100 x 50 from its corner)
// and the caption.
void FitMatteAroundTags(CQuillNote& note, int w, int h);
// Fits the mat of a JPEG file and saves its note into it; false when the file or its note cannot be
// read or written.
bool AutoResizeMatteInFile(const std::string& path);
