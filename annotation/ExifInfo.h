#pragma once

#include <cstdint>

// What the EXIF reader finds in a picture: the frame size from SOF, the comment, and the camera and
// exposure values of the EXIF block. Zero-initialise before the reader fills it.
struct ExifInfo {
    char Version[5];
    char CameraMake[32];
    char CameraModel[40];
    char DateTime[20];
    std::int32_t Height;
    std::int32_t Width;
    std::int32_t Orientation;
    std::int32_t IsColor;
    std::int32_t Process;
    std::int32_t FlashUsed;
    float FocalLength;
    float ExposureTime;
    float ApertureFNumber;
    float Distance;
    float CCDWidth;
    float ExposureBias;
    std::int32_t Whitebalance;
    std::int32_t MeteringMode;
    std::int32_t ExposureProgram;
    std::int32_t ISOequivalent;
    std::int32_t CompressionLevel;
    float FocalplaneXRes;
    float FocalplaneYRes;
    float FocalplaneUnits;
    float Xresolution;
    float Yresolution;
    float ResolutionUnit;
    float Brightness;
    // The first COM segment's text; in a picture without one, the EXIF UserComment.
    char Comments[10240];
    // Points into the reader's own copy of the APP1 segment; valid while the reader lives.
    const std::uint8_t* ThumbnailPointer;
    std::uint32_t ThumbnailLength;
    bool IsExif;
};
