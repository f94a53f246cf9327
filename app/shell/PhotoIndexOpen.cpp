#include "app/shell/PhotoIndexOpen.h"

#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

namespace {

unsigned IndexProblemStringId(IndexProblem problem) {
    switch (problem) {
    case IndexProblem::NotADatabase:
        return IDS_INDEX_NOT_A_DATABASE;
    case IndexProblem::Corrupt:
        return IDS_INDEX_CORRUPT;
    case IndexProblem::CannotOpen:
        return IDS_INDEX_CANNOT_OPEN;
    case IndexProblem::ReadFailed:
        return IDS_INDEX_READ_FAILED;
    case IndexProblem::CreateTableFailed:
        return IDS_INDEX_CREATE_TABLE_FAILED;
    }
    return IDS_INDEX_CANNOT_OPEN;
}

} // namespace

QString IndexProblemText(IndexProblem problem, const std::string& dbPath) {
    QString text = LoadString(IndexProblemStringId(problem));
    if (text.contains(QLatin1String("%1")))
        text = text.arg(QString::fromStdString(dbPath));
    return text;
}

void OpenPhotoIndex() {
    // A reopen may report from a worker thread: the message always shows on the user-interface thread.
    GetFilesDB().SetProblemCallback([](IndexProblem problem, const std::string& dbPath) {
        const QString text = IndexProblemText(problem, dbPath);
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr)
            return;
        platform::PostTo(app, [text] {
            platform::ShowPlainMessage(QApplication::activeWindow(), QMessageBox::Warning,
                                       LoadString(AFX_IDS_APP_TITLE), text);
        });
    });
    GetFilesDB().Initialize();
}
