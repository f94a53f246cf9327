/*
 * Routes every document question, desktop open and default-JPEG-application lookup through a
 * replaceable callable kept in a function-local static. When that callable is empty, each call
 * falls back to the real thing: a Qt message box, COverwriteDlg or the save-over box;
 * QDesktopServices; or running xdg-mime. Setting an empty callable brings the fallback back. Two
 * helpers build prompt texts by filling the placeholders in string-table entries.
 */
#include "app/document/DocumentPrompts.h"

#include "app/shell/StringTable.h"
#include "app/widgets/COverwriteDlg.h"
#include "app/widgets/DialogResults.h"
#include "platform/widgets/PlainText.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace {

// Built on first use, so a handler set before any prompt is shown is the one every later call
// sees.
PromptHandler& Handler() {
    static PromptHandler handler;
    return handler;
}

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

DefaultJpegAppQuery& AppQuery() {
    static DefaultJpegAppQuery query;
    return query;
}

// Ok alone uses the information icon and every other set uses the question icon. Overwrite and
// SaveOverSaveAs are caught earlier in ShowPrompt, and here they would get a single Ok. Any answer
// other than Ok, Yes or No, closing the box included, maps to IDCANCEL.
int RunMessageBox(const PromptRequest& request) {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (request.buttons) {
    case PromptButtons::Ok:
        icon = QMessageBox::Information;
        break;
    case PromptButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case PromptButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case PromptButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case PromptButtons::Overwrite:
    case PromptButtons::SaveOverSaveAs:
        break;
    }
    switch (platform::ShowPlainMessage(request.owner, icon, request.caption, request.text, buttons)) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

// Yes and No named for what they do to a file another program changed.
int RunSaveOverSaveAs(const PromptRequest& request) {
    // Cancel is the default button, so pressing Enter never writes over the changed file. Closing
    // the box matches neither added button and returns IDCANCEL.
    QMessageBox box(QMessageBox::Warning, request.caption, request.text, QMessageBox::NoButton,
                    request.owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* over = box.addButton(LoadString(IDS_FILE_CHANGED_SAVE_OVER), QMessageBox::AcceptRole);
    QPushButton* saveAs = box.addButton(LoadString(IDS_FILE_CHANGED_SAVE_AS), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == over)
        return IDYES;
    if (box.clickedButton() == saveAs)
        return IDNO;
    return IDCANCEL;
}

} // namespace

void SetPromptHandler(PromptHandler handler) {
    Handler() = std::move(handler);
}

int ShowPrompt(const PromptRequest& request) {
    // An installed handler answers every request, including Overwrite and SaveOverSaveAs, so no
    // dialog is created.
    if (Handler())
        return Handler()(request);
    if (request.buttons == PromptButtons::Overwrite) {
        COverwriteDlg dialog;
        dialog.m_nMode = request.overwriteMode;
        dialog.m_strText = request.text;
        // The dialog's exec result is returned as is, as one of the IDC_ overwrite or skip answers
        // or IDCANCEL.
        return dialog.exec();
    }
    if (request.buttons == PromptButtons::SaveOverSaveAs)
        return RunSaveOverSaveAs(request);
    return RunMessageBox(request);
}

int ShowPrompt(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons) {
    PromptRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    return ShowPrompt(request);
}

void SetUrlOpener(UrlOpener opener) {
    Opener() = std::move(opener);
}

bool OpenWithDesktop(const QUrl& url) {
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}

void SetDefaultJpegAppQuery(DefaultJpegAppQuery query) {
    AppQuery() = std::move(query);
}

QString DefaultJpegApplication() {
    if (AppQuery())
        return AppQuery()();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("image/jpeg")});
    // Waits up to 3 seconds. On a timeout the process is killed and given 1 more second to end, so
    // it is not left running, and the answer is empty.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    // The output is trimmed to drop its trailing newline; a crash or a nonzero exit code gave an
    // empty answer above.
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString FormatString(unsigned id, const QString& arg) {
    QString text = LoadString(id);
    // Only the first "%s" is replaced: with "Overwrite %s?" and "a.jpg" the text becomes
    // "Overwrite a.jpg?". A text without "%s" comes back unchanged.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, arg);
    return text;
}

// Every "%d" in the header becomes the count. For example, with 7 paths and shown 5, the text is
// the header with 7, then five paths one to a line, then the "and more" line with its %d set to 2.
QString CountedPathList(unsigned id, const QStringList& paths, int shown) {
    QString text = LoadString(id).replace(QLatin1String("%d"), QString::number(paths.size()));
    for (qsizetype i = 0; i < paths.size() && i < shown; ++i)
        text += QLatin1Char('\n') + paths[i];
    if (paths.size() > shown)
        text += QLatin1Char('\n') + LoadString(IDS_PATHS_AND_MORE)
                                        .replace(QLatin1String("%d"), QString::number(paths.size() - shown));
    return text;
}
