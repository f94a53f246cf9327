#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The application's settings: named numbers and strings in the current user's store.
// Every function may be called from any thread; a missing or unreadable value is never an error.

using DWORD = std::uint32_t;

// The stored number, or 0 when missing.
DWORD ReadSettingDword(const char* name);
// The stored number, or def when missing.
int ReadSettingDwordDefault(const char* name, int def);
// The stored text, or empty when missing; a text longer than kSettingStringMax bytes reads as missing.
QString ReadSettingString(const char* name);
// Stores the number; the result is 0 on success, an error code otherwise (callers may ignore it).
long WriteSettingDword(const char* name, DWORD value);
// Stores the text (UTF-8); a null text changes nothing.
void WriteSettingString(const char* name, const char* text);
void WriteSettingString(const char* name, const QString& text);

constexpr int kSettingStringMax = 260;

// The values the application owns, with their defaults.
namespace setting {
inline constexpr const char* State = "State";
inline constexpr const char* File = "File";
inline constexpr const char* HideLinks = "HideLinks";
inline constexpr const char* CheckVersion = "CheckVersion";
inline constexpr const char* GifDelay = "GifDelay";
inline constexpr const char* TransparentTags = "TransparentTags";
inline constexpr const char* TransparentCaption = "TransparentCaption";
inline constexpr const char* DefaultBkTags = "DefaultBkTags";
inline constexpr const char* DefaultBkCaption = "DefaultBkCaption";
inline constexpr const char* TagFont = "TagFont";
inline constexpr const char* CaptionFont = "CaptionFont";
inline constexpr const char* ShowTagAsEllipse = "ShowTagAsEllipse";
inline constexpr const char* Matte = "Matte";
inline constexpr const char* MainState = "MainState";
inline constexpr const char* FirstRun = "FirstRun";
inline constexpr const char* InstallSnag = "InstallSnag";
inline constexpr const char* VersionChecked = "VersionChecked";
inline constexpr const char* MessageFlags = "MessageFlags";
inline constexpr const char* MessageDefaults = "MessageDefaults";
inline constexpr const char* Tips = "Tips";
inline constexpr const char* Resources = "Resources";
inline constexpr const char* Left = "left";
inline constexpr const char* Top = "top";
inline constexpr const char* Right = "right";
inline constexpr const char* Bottom = "bottom";
inline constexpr const char* Show = "show";
inline constexpr const char* EvSearchFlags = "EV_SEARCH_FLAGS";
// Where this build looks for new versions and links to (scheme and host, no trailing slash).
inline constexpr const char* ProductSite = "ProductSite";
// Folder the browser component is installed into; empty: no browser to install into.
inline constexpr const char* BrowserComponentFolder = "BrowserComponentFolder";

inline constexpr DWORD DefaultBkTagsColor = 0xAAFFFF;
inline constexpr DWORD DefaultBkCaptionColor = 0xC8FFC8;
inline constexpr DWORD DefaultSearchFlags = 8;
// A reserved name: a build that does not set its own site contacts nobody.
inline constexpr const char* DefaultProductSite = "https://www.plumavista.example";
} // namespace setting

enum class SettingKind { Number, String };

struct SettingInfo {
    const char* name;
    SettingKind kind;
    DWORD numberDefault;       // for numbers
    const char* stringDefault; // for strings
};

// Every value of the application with its default.
const std::vector<SettingInfo>& ApplicationSettings();
// The table's entry for name, or null.
const SettingInfo* FindSetting(const char* name);
// A number of the table read with its own default (0 for a name not in the table).
DWORD ReadSettingWithDefault(const char* name);
// A string of the table read with its own default (empty when missing and the default is empty).
QString ReadStringWithDefault(const char* name);

// The main window's kept placement ("left", "top", "right", "bottom", "show"). A rectangle that is
// not sound reads as none (empty).
struct WindowPlacement {
    QRect rect;
    bool maximized = false;
};
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;
WindowPlacement ReadWindowPlacement();

// Forces the framework profile's bar layout values, as every start does.
void ResetBarLayout();
// The key ResetBarLayout writes the "-Main" or "-Summary" values under.
std::string BarLayoutKey(const char* suffix);
