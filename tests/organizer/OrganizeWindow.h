#pragma once

// The whole program as a user meets it in organize mode.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"

#include <QtTest>

#include <memory>

namespace orgtest {

// Starts the program with no picture, shows its window (at size, when one is given) and switches it
// to organize mode. A failed step fails the calling test: check QTest::currentTestFailed() after it.
inline void StartInOrganizeMode(std::unique_ptr<CQuillonEditApp>& app, QSize size = {1000, 700}) {
    app = std::make_unique<CQuillonEditApp>();
    QVERIFY(app->InitInstance({}));
    CMainFrame* frame = app->MainFrame();
    if (size.isValid())
        frame->resize(size);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    if (frame->IsEditMode())
        QTest::keyClick(frame, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(!frame->IsEditMode());
}

// Drops an unsaved change, so no question comes, closes the window and ends the program.
inline void StopProgram(std::unique_ptr<CQuillonEditApp>& app) {
    if (g_pEditView && g_pEditView->GetDocument())
        g_pEditView->GetDocument()->SetModifiedFlag(false);
    app->MainFrame()->close();
    app->ExitInstance();
    app.reset();
}

} // namespace orgtest
