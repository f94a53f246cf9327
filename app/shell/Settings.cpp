/*
 * Reads and writes the application's named numbers and strings through the platform registry
 * calls, always under kAppKey, and keeps a table of known settings whose defaults the WithDefault
 * readers look up with FindSetting. ReadWindowPlacement builds the main window's rectangle from
 * four stored numbers and a show state. ResetBarLayout writes a fixed set of layout numbers under
 * keys that BarLayoutKey derives from one section name.
 */
#include "app/shell/Settings.h"

#include "platform/Registry.h"

#include <cstring>
#include <string>

namespace {

// The application's own values live in the store's top-level key.
const std::string kAppKey;

// A null name becomes an empty value name rather than a std::string built from a null pointer.
std::string Name(const char* name) {
    return name ? std::string(name) : std::string();
}

} // namespace

DWORD ReadSettingDword(const char* name) {
    return platform::RegReadDword(kAppKey, Name(name), 0);
}

int ReadSettingDwordDefault(const char* name, int def) {
    return static_cast<int>(platform::RegReadDword(kAppKey, Name(name), static_cast<std::uint32_t>(def)));
}

QString ReadSettingString(const char* name) {
    std::string text = platform::RegReadString(kAppKey, Name(name));
    // Only the text before the first NUL counts, so a value written with an embedded NUL reads
    // back cut at that point.
    const auto nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    // The limit is checked after the cut and in UTF-8 bytes, so a 300-byte value reads as empty
    // rather than shortened.
    if (text.size() > size_t(kSettingStringMax))
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

long WriteSettingDword(const char* name, DWORD value) {
    // RegWriteDword's success maps to 0 and any failure to 1.
    return platform::RegWriteDword(kAppKey, Name(name), value) ? 0 : 1;
}

void WriteSettingString(const char* name, const char* text) {
    if (!text)
        return;
    platform::RegWriteString(kAppKey, Name(name), std::string(text));
}

void WriteSettingString(const char* name, const QString& text) {
    // The length is passed explicitly, so every UTF-8 byte is written, including any NUL that
    // ReadSettingString would later stop at.
    const QByteArray bytes = text.toUtf8();
    platform::RegWriteString(kAppKey, Name(name), std::string(bytes.constData(), size_t(bytes.size())));
}

const std::vector<SettingInfo>& ApplicationSettings() {
    using namespace setting;
    // The function-local static is built once, on first call, and the returned reference stays
    // valid for the rest of the run. Number entries carry an empty stringDefault so that
    // ReadStringWithDefault can dereference it for any entry.
    static const std::vector<SettingInfo> table = {
        {State, SettingKind::Number, 0, ""},
        {File, SettingKind::String, 0, ""},
        {HideLinks, SettingKind::Number, 0, ""},
        {CheckVersion, SettingKind::Number, 0, ""},
        {GifDelay, SettingKind::Number, 0, ""},
        {TransparentTags, SettingKind::Number, 0, ""},
        {TransparentCaption, SettingKind::Number, 0, ""},
        {DefaultBkTags, SettingKind::Number, DefaultBkTagsColor, ""},
        {DefaultBkCaption, SettingKind::Number, DefaultBkCaptionColor, ""},
        {TagFont, SettingKind::String, 0, ""},
        {CaptionFont, SettingKind::String, 0, ""},
        {ShowTagAsEllipse, SettingKind::Number, 0, ""},
        {Matte, SettingKind::Number, 0, ""},
        {MainState, SettingKind::Number, 0, ""},
        {FirstRun, SettingKind::Number, 0, ""},
        {InstallSnag, SettingKind::Number, 0, ""},
        {VersionChecked, SettingKind::Number, 0, ""},
        {MessageFlags, SettingKind::Number, 0, ""},
        {MessageDefaults, SettingKind::Number, 0, ""},
        {Tips, SettingKind::Number, 0, ""},
        {Resources, SettingKind::String, 0, ""},
        {Left, SettingKind::Number, 0, ""},
        {Top, SettingKind::Number, 0, ""},
        {Right, SettingKind::Number, 0, ""},
        {Bottom, SettingKind::Number, 0, ""},
        {Show, SettingKind::Number, 0, ""},
        {EvSearchFlags, SettingKind::Number, DefaultSearchFlags, ""},
        {ProductSite, SettingKind::String, 0, DefaultProductSite},
        {BrowserComponentFolder, SettingKind::String, 0, ""},
    };
    return table;
}

const SettingInfo* FindSetting(const char* name) {
    if (!name)
        return nullptr;
    // Linear scan by exact strcmp, so names are case-sensitive and, for a duplicated name, the
    // first entry wins.
    for (const SettingInfo& info : ApplicationSettings())
        if (std::strcmp(info.name, name) == 0)
            return &info;
    return nullptr;
}

DWORD ReadSettingWithDefault(const char* name) {
    const SettingInfo* info = FindSetting(name);
    // The default goes through int and back to DWORD; for a name outside the table the default is
    // 0, the same as ReadSettingDword.
    return static_cast<DWORD>(ReadSettingDwordDefault(name, info ? int(info->numberDefault) : 0));
}

QString ReadStringWithDefault(const char* name) {
    const SettingInfo* info = FindSetting(name);
    // The table default is used only when it is non-empty and no value is stored at all; a stored
    // empty or overlong value still reads as empty.
    if (info && *info->stringDefault && !platform::RegHasValue(kAppKey, Name(name)))
        return QString::fromUtf8(info->stringDefault);
    return ReadSettingString(name);
}

WindowPlacement ReadWindowPlacement() {
    const int left = static_cast<int>(ReadSettingDword(setting::Left));
    const int top = static_cast<int>(ReadSettingDword(setting::Top));
    const int right = static_cast<int>(ReadSettingDword(setting::Right));
    const int bottom = static_cast<int>(ReadSettingDword(setting::Bottom));
    WindowPlacement placement;
    placement.maximized = ReadSettingDword(setting::Show) == kShowMaximized;
    // The product is taken in long long so large coordinates cannot overflow int. It is positive
    // only when right and bottom are both non-zero with the same sign, so missing values, which
    // read as 0, leave the rect empty. Example: 10, 20, 810, 620 gives QRect(10, 20, 800, 600).
    if (static_cast<long long>(right) * bottom > 0 && right > left && bottom > top)
        placement.rect = QRect(left, top, right - left, bottom - top);
    return placement;
}

std::string BarLayoutKey(const char* suffix) {
    // The section names are cut from the first bar's section at its last '-'.
    const std::string bar0 = "Local AppWizard-Generated Applications/Plumavista/Plumavista-Bar0";
    // Cutting at the last '-' drops "-Bar0", so the suffix "-Main" yields the same path ending in
    // "-Main".
    const auto dash = bar0.rfind('-');
    if (dash == std::string::npos)
        return {};
    return bar0.substr(0, dash) + suffix;
}

void ResetBarLayout() {
    struct Forced {
        const char* suffix;
        const char* name;
        DWORD value;
    };
    static const Forced values[] = {
        {"-Main", "left", 44},         {"-Main", "right", 812},  {"-Main", "bottom", 585},
        {"-Main", "top", 58},          {"-Main", "status", 3},   {"-Main", "Style", 32770},
        {"-Main", "Theme", 1},         {"-Summary", "Bars", 18}, {"-Summary", "ScreenCX", 1024},
        {"-Summary", "ScreenCY", 768},
    };
    for (const Forced& v : values) {
        // An empty key means no section could be derived, and that value is skipped rather than
        // written at the store's top level.
        const std::string key = BarLayoutKey(v.suffix);
        if (!key.empty())
            platform::RegWriteDword(key, v.name, v.value);
    }
}
