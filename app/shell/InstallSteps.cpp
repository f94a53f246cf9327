#include "app/shell/InstallSteps.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StringTable.h"
#include "index/ShippedFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kComponentFiles[] = {"libPlumavistaSnag.so", "PlumavistaSnag.manifest"};

QString ComponentSourceFolder(const QString& program) {
    return QFileInfo(program).absolutePath() + QStringLiteral("/Snag/");
}

QString ComponentTargetFolder() {
    const QString folder = ReadSettingString(setting::BrowserComponentFolder);
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(QStringLiteral("components")) + QLatin1Char('/');
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    const int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
    return rc == 0 || errno == ENOENT ? 0 : -1;
}

// A desktop-entry Exec argument: quoted, with the characters the format reserves escaped.
QString QuoteExecArgument(const QString& arg) {
    QString out = QStringLiteral("\"");
    for (const QChar ch : arg) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
            ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch;
    }
    out += QLatin1Char('"');
    // '%' starts a field code, and the value itself is a string in which '\' is escaped again.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

QString EscapeValue(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

} // namespace

QString AppDataFolder() {
    return QString::fromStdString(GetAppDataFolder());
}

QString ExecutablePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString DesktopEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications/plumavista-edit.desktop");
}

QString DesktopEntryText(const QString& program) {
    const QString exec = QuoteExecArgument(program) + QStringLiteral(" %f");
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + EscapeValue(LoadString(AFX_IDS_APP_TITLE)) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    text += QStringLiteral("MimeType=image/jpeg;\n");
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("Actions=edit;\n\n");
    text += QStringLiteral("[Desktop Action edit]\n");
    text += QStringLiteral("Name=") + EscapeValue(LoadString(IDS_EDIT_VERB)) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    return text;
}

bool RegisterEditVerbs(const QString& program) {
    const QString path = DesktopEntryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = DesktopEntryText(program).toUtf8();
    return platform::WriteFileAtomically(platform::PathBytes(path),
                                         std::string_view(bytes.constData(), size_t(bytes.size())));
}

void UnregisterEditVerbs() {
    QFile::remove(DesktopEntryPath());
}

void InstallBrowserComponent(const QString& program) {
    const QString target = ComponentTargetFolder();
    if (target.isEmpty())
        return;
    QDir().mkpath(target);
    for (const char* name : kComponentFiles) {
        const QString from = ComponentSourceFolder(program) + QLatin1String(name);
        const QString to = target + QLatin1String(name);
        std::string bytes;
        if (platform::ReadWholeFile(platform::PathBytes(from), bytes))
            platform::WriteFileAtomically(platform::PathBytes(to), bytes);
    }
}

void RemoveBrowserComponent() {
    const QString target = ComponentTargetFolder();
    if (target.isEmpty())
        return;
    for (const char* name : kComponentFiles)
        QFile::remove(target + QLatin1String(name));
}

int PrepareDataFolder() {
    const QString folder = AppDataFolder();
    if (folder.isEmpty())
        return 0;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    ::mkdir((path + "thumbs").constData(), 0700);
    return 1;
}

bool DeleteTreeNoFollow(const QString& path) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0;
    return ::nftw(native.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

int RemoveDataFolder() {
    const QString folder = AppDataFolder();
    if (folder.isEmpty())
        return 0;
    DeleteTreeNoFollow(folder);
    return 1;
}

std::uint32_t AdvanceFirstRun() {
    const DWORD old = ReadSettingDword(setting::FirstRun);
    if (old == 0)
        WriteSettingDword(setting::FirstRun, 1);
    else if (old == 1)
        WriteSettingDword(setting::FirstRun, 2);
    else if (old == 11)
        WriteSettingDword(setting::FirstRun, 12);
    return old;
}

void CloseRunningCopy(const std::function<void()>& notice) {
    const QString name = SingleInstance::ServerName();
    if (!SingleInstance::HandOver(name, 0, {}))
        return;
    if (notice)
        notice();
    SingleInstance::HandOver(name, COPYDATA_CLOSE, {});
}

bool RunUninstall(const std::function<void()>& notice, const std::function<bool()>& askRemoveData,
                  const std::function<void()>& copyStays) {
    // The data folder goes only with no copy left that holds its index open.
    const QString name = SingleInstance::ServerName();
    if (SingleInstance::HandOver(name, 0, {})) {
        if (notice)
            notice();
        if (SingleInstance::CloseAndWait(name) == SingleInstance::CloseResult::Stays) {
            if (copyStays)
                copyStays();
            return false;
        }
    }
    UnregisterEditVerbs();
    RemoveBrowserComponent();
    if (askRemoveData && askRemoveData())
        RemoveDataFolder();
    return true;
}

void RunInstallerLastStep(const QString& program, const std::function<void()>& notice) {
    if (ReadSettingDword(setting::InstallSnag) != 0)
        InstallBrowserComponent(program);
    CloseRunningCopy(notice);
    WriteSettingDword(setting::FirstRun, ReadSettingDword(setting::FirstRun) != 0 ? 11 : 1);
    RegisterEditVerbs(program);
}

void OfferShippedStartPicture() {
    if (!ReadSettingString(setting::File).isEmpty())
        return;
    const std::string start = FindShippedFile("start.jpg");
    if (start.empty())
        return;
    WriteSettingString(setting::File, platform::PathText(start));
    if (!platform::RegHasValue({}, setting::State))
        WriteSettingDword(setting::State, 2);
}

namespace {

std::map<std::string, std::function<void()>>& InstallationSteps() {
    static std::map<std::string, std::function<void()>> steps;
    return steps;
}

} // namespace

void SetInstallationStep(const std::string& name, std::function<void()> step) {
    InstallationSteps()[name] = std::move(step);
}

void RunInstallationSteps() {
    for (const auto& [name, step] : InstallationSteps()) {
        if (step)
            step();
    }
}

QString BalloonStartFile(const QString& file) {
    const qsizetype pos = file.indexOf(QStringLiteral("start.jpg"), 0, Qt::CaseInsensitive);
    if (pos <= 0)
        return file;
    return file.left(pos) + QStringLiteral("startb.jpg");
}

void RunFirstRun(const QString& program, const std::function<FirstRunChoice()>& ask) {
    PrepareDataFolder();
    RegisterEditVerbs(program);
    const FirstRunChoice choice = ask ? ask() : FirstRunChoice{};
    if (choice.balloons) {
        const QString file = ReadSettingString(setting::File);
        const QString balloon = BalloonStartFile(file);
        if (balloon != file)
            WriteSettingString(setting::File, balloon);
    }
    WriteSettingDword(setting::ShowTagAsEllipse, choice.balloons ? 1 : 0);
    WriteSettingDword(setting::CheckVersion, choice.checkVersion ? 1 : 0);
}
