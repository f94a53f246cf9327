#pragma once

#include "platform/Image.h"

#include <QString>

#include <string>

// Why a picture the user chose could not be opened, and the message that tells it.

enum class OpenProblem {
    None,
    Unreadable, // the file cannot be opened or read (missing, no permission, ...)
    NotRegular, // a folder, device, FIFO or socket
    NotJpeg,
    Damaged,    // the picture or its segments cannot be decoded
    Incomplete, // the file ends before the picture does
    TooLarge,   // more pixels than the program will hold
};

struct OpenCheck {
    OpenProblem problem = OpenProblem::None;
    int error = 0; // errno of an Unreadable file
};

// Opens path without blocking (a FIFO without a writer cannot hold the caller), refuses anything but
// a regular file, and reads its first two bytes: a JPEG starts with FF D8.
OpenCheck CheckPictureType(const std::string& path);

// What a failed decode or read of the whole file says about the picture.
OpenCheck ProblemOfRead(int readError);
OpenCheck ProblemOfDecode(platform::ImageError error);

// The text shown for a picture that cannot be opened: the file, then the reason (none for None).
QString OpenProblemText(const QString& path, const OpenCheck& check);
// The caption that goes with it.
QString OpenProblemCaption();
