#pragma once

#include "index/IndexRecords.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

struct ExifInfo;

// The texts of the information pane's tabs, built from a picture's bytes, its annotation and its
// index rows. Texts from pictures and the index come out as safe plain text (annotation/DisplayText.h).
// Widget-free; the EXIF and IPTC texts are built on the pane's loader thread.

// The EXIF tab: the fields of an ExifInfo in the pane's layout.
std::string ExifTextOf(const ExifInfo& info);
// The EXIF tab of a JPEG in memory: empty when the reader fails.
std::string ExifTextFromJpeg(std::string_view jpeg);

// The Tags tab of a picture's annotation (caption and tag texts on one line each).
QString TagsTextOf(bool loaded, const std::string& caption, bool hasCaption, const std::vector<std::string>& tags);
// Reads the annotation of path (only for a picture of the photo index) and builds the Tags tab.
QString TagsTextForFile(const std::string& path);

// The Properties tab and the source line above it.
struct PropertiesTab {
    QString text;
    QString sourceText; // the link's text; empty: no source line
    QString sourceUrl;  // the link's target; empty: shown as text only
};
// Whether a source address may be opened as a link: http, https or ftp only.
bool IsSourceLink(const QString& address);
PropertiesTab PropertiesTextOf(const ImageRecord& image, const std::vector<HistoryRecord>& history);
// Looks the picture up in the photo index; a picture it does not know shows its file name only.
PropertiesTab PropertiesTextForFile(const std::string& path);

// "%04d-%02d-%02d %02d:%02d:%02d"
QString DateText(const SYSTEMTIME& date);
