#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;
class QWidget;

// Every question and notice of the document and its dialogs goes through ShowPrompt, so that one
// handler can answer them (the tests do).

// SaveOverSaveAs: "Save Over It" answers IDYES, "Save As..." IDNO, Cancel IDCANCEL.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, Overwrite, SaveOverSaveAs };

struct PromptRequest {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    PromptButtons buttons = PromptButtons::Ok;
    // COverwriteDlg's mode for PromptButtons::Overwrite.
    int overwriteMode = 1;
};

// Returns IDOK, IDCANCEL, IDYES or IDNO; for PromptButtons::Overwrite the COverwriteDlg answer
// (IDC_OVERWRITE ... IDC_SKIP_ALL, or IDCANCEL).
using PromptHandler = std::function<int(const PromptRequest&)>;
// An empty handler brings back the real message boxes.
void SetPromptHandler(PromptHandler handler);
int ShowPrompt(const PromptRequest& request);
int ShowPrompt(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons);

// Opens a web address or a file with the desktop's default program; replaceable like the prompts.
using UrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpener(UrlOpener opener);
bool OpenWithDesktop(const QUrl& url);

// The desktop entry (e.g. "viewer.desktop") the desktop opens JPEG pictures with; empty when unknown.
using DefaultJpegAppQuery = std::function<QString()>;
void SetDefaultJpegAppQuery(DefaultJpegAppQuery query);
QString DefaultJpegApplication();

// "%s" in a text from the string table replaced by the argument.
QString FormatString(unsigned id, const QString& arg);
// "%d" in the text with the given id replaced by the number of paths, then the first `shown` paths
// one a line, and "and N more" for the rest.
QString CountedPathList(unsigned id, const QStringList& paths, int shown = 5);
