#pragma once

#include "browser_grab/IPlumavistaSnag.h"

#include <QString>

// Saves a grabbed image to its target: an http or https download (certificates verified, at most 5
// redirects, the page as Referer), accepted only with status 200, an image/ content type, at most
// 64 MiB, and bytes that are a JPEG, PNG, GIF or BMP picture. On any failure or cancel the target is
// removed when nothing had been saved to it, and message names the reason.
class GrabSave {
public:
    static PlumavistaSnagSaveResult Run(const PlumavistaSnagSaveRequest& request, QString& message);
    // True when bytes start like one of the pictures a grab accepts and the file decodes.
    static bool IsAcceptedPicture(const std::string& path);
};
