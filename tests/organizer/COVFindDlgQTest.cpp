/*
 * Tests the search bar of the organizer view, either built alone or taken from a CBrowserView2.
 * The search flags come from the OV_SEARCH_FLAGS setting and the history comes from the "Search"
 * registry key. init() wipes both before each test, so every case starts as a first start. Most
 * cases drive the bar the way a user would: they set the combo text and call OnFind, type keys, or
 * click the option boxes. They then check the bar's flags, its history list, what the registry
 * holds and what the view is searching for.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/COVFindDlg.h"

#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

using Bar = COVFindDlg;

// Deletes both stores the bar reads at construction, so a leftover history or flag value from an
// earlier test can't change the defaults the next test expects.
void ClearHistory() {
    platform::RegDeleteKey("Search");
    platform::RegDeleteValue("", "OV_SEARCH_FLAGS");
}

// Find with the text; while a search runs Find is Stop, so the last one ends first.
void Find(Bar& bar, const QString& text) {
    // OnFind called during a running search would stop that search instead of starting the new
    // one, so this waits for the bar to go idle before each find.
    QTRY_VERIFY(!bar.IsSearching());
    bar.Combo()->setEditText(text);
    bar.OnFind();
}

} // namespace

class COVFindDlgQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    // Runs before every test function, not once per class.
    void init() { ClearHistory(); }
    void startingOptions_data();
    void startingOptions();
    void oneFieldStaysChecked_data();
    void oneFieldStaysChecked();
    void historyOrder();
    void historyKeepsTenAndSurvivesARestart();
    void searchAsYouTypeCutsLongTexts();
    void findStartsAndStopsASearch();
    void statusMode();
    void saveStoresTheOptions();
};

void COVFindDlgQTest::startingOptions_data() {
    QTest::addColumn<int>("stored"); // -1: missing
    QTest::addColumn<int>("flags");
    // With nothing stored the bar falls back to 0x13; every other row stores a value and expects
    // it back unchanged.
    QTest::newRow("first start") << -1 << 0x13;
    QTest::newRow("source") << 0x20 << 0x20;
    QTest::newRow("as you type") << 0x0A << 0x0A;
}

void COVFindDlgQTest::startingOptions() {
    QFETCH(int, stored);
    QFETCH(int, flags);
    // The "first start" row has a stored value of -1, so it writes nothing and leaves the value
    // missing.
    if (stored >= 0)
        WriteSettingDword("OV_SEARCH_FLAGS", DWORD(stored));
    Bar bar(nullptr);
    QCOMPARE(bar.Flags(), flags);
    for (int bit : {Bar::kFileNames, Bar::kTags, Bar::kCurrentFolder, Bar::kAsYouType, Bar::kComments, Bar::kSource})
        QVERIFY2(bar.CheckBox(bit)->isChecked() == bool(flags & bit), qPrintable(QString::number(bit)));
    // Searching as you type has no Find step, so the button is disabled exactly when that flag is
    // set.
    QCOMPARE(bar.FindButton()->isEnabled(), !(flags & Bar::kAsYouType));
    QVERIFY(!bar.IsExpanded());
}

void COVFindDlgQTest::oneFieldStaysChecked_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("cleared");
    QTest::addColumn<int>("flags");
    // Clearing the only checked search field would leave nothing to search, so the bar re-checks
    // another field: tags when file names is cleared, and file names otherwise, as the other rows
    // show.
    QTest::newRow("file names alone re-checks tags") << 0x1 << int(Bar::kFileNames) << 0x2;
    QTest::newRow("tags alone re-checks file names") << 0x2 << int(Bar::kTags) << 0x1;
    QTest::newRow("comments alone re-checks tags") << 0x10 << int(Bar::kComments) << 0x2;
    // 0x24 is the source field plus a flag that isn't a search field; that flag survives, so
    // clearing source leaves it with tags re-checked, giving 0x6.
    QTest::newRow("source alone re-checks tags") << 0x24 << int(Bar::kSource) << 0x6;
    QTest::newRow("another field left") << 0x3 << int(Bar::kFileNames) << 0x2;
    // Clearing a flag that isn't a search field just clears it, even when file names is then the
    // only field left.
    QTest::newRow("not a field") << 0x5 << int(Bar::kCurrentFolder) << 0x1;
}

void COVFindDlgQTest::oneFieldStaysChecked() {
    QFETCH(int, stored);
    QFETCH(int, cleared);
    QFETCH(int, flags);
    WriteSettingDword("OV_SEARCH_FLAGS", DWORD(stored));
    Bar bar(nullptr);
    // The options panel is opened and the bar shown before the click, as a user would see them.
    bar.ShowOptions(true);
    bar.show();
    bar.CheckBox(cleared)->click();
    QCOMPARE(bar.Flags(), flags);
    for (int bit : {Bar::kFileNames, Bar::kTags, Bar::kComments, Bar::kSource})
        QCOMPARE(bar.CheckBox(bit)->isChecked(), bool(flags & bit));
}

void COVFindDlgQTest::historyOrder() {
    CBrowserView2 view;
    Bar& bar = *view.FindBar();
    Find(bar, QStringLiteral("beach"));
    Find(bar, QStringLiteral("Beach")); // the same text in other letters
    // Duplicates are matched without regard to letter case, and the spelling first entered is the
    // one kept.
    QCOMPARE(bar.History(), QStringList{QStringLiteral("beach")});
    Find(bar, QStringLiteral("sea"));
    // The newest text goes first.
    QCOMPARE(bar.History(), (QStringList{QStringLiteral("sea"), QStringLiteral("beach")}));
    // a text further down the list goes back on top
    Find(bar, QStringLiteral("beach"));
    QCOMPARE(bar.History(), (QStringList{QStringLiteral("beach"), QStringLiteral("sea")}));
    // an empty text is not kept
    Find(bar, QString());
    // Still the two entries from before, because the empty find added nothing.
    QCOMPARE(bar.History().size(), 2);
}

void COVFindDlgQTest::historyKeepsTenAndSurvivesARestart() {
    // Seeds a full stored history of ten entries, old0 to old9, with old0 newest.
    platform::RegWriteDword("Search", "OV_SEARCH_Count", 10);
    for (int i = 0; i < 10; ++i)
        platform::RegWriteString("Search", "OV_SEARCH_Value" + std::to_string(i), "old" + std::to_string(i));
    {
        CBrowserView2 view;
        Bar& bar = *view.FindBar();
        QCOMPARE(bar.History().size(), 10);
        Find(bar, QStringLiteral("new"));
        QCOMPARE(bar.History().value(0), QStringLiteral("new"));
        // The history in memory grows to eleven; the limit of ten is applied only when the history
        // is written back.
        QCOMPARE(bar.History().size(), 11);
    }
    // Destroying the view writes the history back, capped at ten.
    QCOMPARE(platform::RegReadDword("Search", "OV_SEARCH_Count", 0), 10u);
    // the settings file carries them to the next start
    {
        CBrowserView2 again;
        const QStringList history = again.FindBar()->History();
        QCOMPARE(history.size(), 10);
        QCOMPARE(history.value(0), QStringLiteral("new"));
        // The oldest entry, old9, is the one dropped, so "new" followed by old0 to old8 survive.
        QCOMPARE(history.value(9), QStringLiteral("old8"));
    }
    // an empty entry is skipped
    platform::RegWriteString("Search", "OV_SEARCH_Value4", "");
    CBrowserView2 third;
    // An empty stored value is left out on load rather than shown as a blank line: ten entries
    // stored, nine loaded.
    QCOMPARE(third.FindBar()->History().size(), 9);
}

void COVFindDlgQTest::searchAsYouTypeCutsLongTexts() {
    // Tags plus search-as-you-type, so every keystroke updates the search and no Find click is
    // needed.
    WriteSettingDword("OV_SEARCH_FLAGS", Bar::kTags | Bar::kAsYouType);
    CBrowserView2 view;
    Bar& bar = *view.FindBar();
    bar.show();
    const QString typed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    QCOMPARE(typed.size(), 40);
    QTest::keyClicks(bar.Combo()->lineEdit(), typed);
    // Forty characters are typed, but the search text and the combo both stop at 31.
    QCOMPARE(view.GetSearchText(), typed.left(31));
    QCOMPARE(bar.Combo()->currentText(), typed.left(31));
    QVERIFY(!bar.FindButton()->isEnabled());
    // typed texts do not enter the history
    QVERIFY(bar.History().isEmpty());
    // Ends the search that typing started before the view is destroyed.
    view.FinishSearch();
}

void COVFindDlgQTest::findStartsAndStopsASearch() {
    // quotes, '%', '_' and '\\' are ordinary characters of the searched text
    const QString text = QStringLiteral("100% 'sure' \"_x\\");
    const std::string folder = pvtest::MakeScratchDir("find") + "/";
    const std::string hit = orgtest::WriteJpeg(folder + "hit.jpg");
    const std::string miss = orgtest::WriteJpeg(folder + "miss.jpg");
    QVERIFY(orgtest::Annotate(hit, {"it is " + text.toStdString() + " here"}));
    QVERIFY(orgtest::Annotate(miss, {"100 sure x"}));
    QVERIFY(GetFilesDB().AddImage(hit) > 0);
    QVERIFY(GetFilesDB().AddImage(miss) > 0);
    CBrowserView2 view;
    Bar& bar = *view.FindBar();
    Find(bar, text);
    QCOMPARE(view.ViewMode(), int(CBrowserView2::kIndexSearch));
    QCOMPARE(view.GetSearchText(), text);
    QTRY_COMPARE(view.ItemsShown(), 1);
    QCOMPARE(view.Items().front().path, hit);
    // while it runs Find is Stop; when it ends it is Find again
    QTRY_VERIFY(!bar.IsSearching());
    // An idle bar shows bitmap 338 on its Find button.
    QCOMPARE(bar.FindButton()->NormalBitmap(), 338);
    bar.SetSearching(true);
    // Setting the bar searching switches the button to bitmap 335; OnFind then acts as Stop and
    // clears the searching state.
    QCOMPARE(bar.FindButton()->NormalBitmap(), 335);
    bar.OnFind();
    QVERIFY(!bar.IsSearching());
}

void COVFindDlgQTest::statusMode() {
    CBrowserView2 view;
    Bar& bar = *view.FindBar();
    bar.ShowOptions(true);
    bar.ShowStatus(true, QStringLiteral("Adding"));
    // Entering status mode collapses the options panel that was opened just before.
    QVERIFY(bar.IsStatusMode());
    QVERIFY(!bar.IsExpanded());
    QVERIFY(bar.StatusEdit()->isReadOnly());
    QCOMPARE(bar.OptionsButton()->NormalBitmap(), 362);
    // In status mode the bar offers no search text, even though its edit field shows status.
    QCOMPARE(bar.GetSearchText(), QString());
    const QString forty(40, QLatin1Char('x'));
    const QString shown = QString(12, QLatin1Char('x')) + QStringLiteral("0123456789abcdefghijklmnopqr");
    bar.ShowProgress(-1, shown);
    // A 40-character status is cut to ".." plus its last 28 characters, 30 characters in all.
    QCOMPARE(bar.StatusEdit()->text(), QStringLiteral("..0123456789abcdefghijklmnopqr"));
    bar.ShowProgress(-1, forty.left(31));
    // 31 characters still fit and are shown whole.
    QCOMPARE(bar.StatusEdit()->text(), forty.left(31));
    QCOMPARE(Bar::StatusShown(forty).size(), 30);
    // the options button is Stop: the status mode ends
    bar.OnOptionsButton();
    QVERIFY(!bar.IsStatusMode());
    QCOMPARE(bar.StatusEdit()->text(), QString());
    QCOMPARE(bar.OptionsButton()->NormalBitmap(), 353);
    // outside the status mode progress is not shown
    bar.ShowProgress(-1, QStringLiteral("late"));
    // Progress that arrives after status mode has ended is ignored, so the field stays empty.
    QCOMPARE(bar.StatusEdit()->text(), QString());
}

void COVFindDlgQTest::saveStoresTheOptions() {
    Bar bar(nullptr);
    bar.OnOptionsButton();
    QVERIFY(bar.IsExpanded());
    bar.CheckBox(Bar::kSource)->setChecked(true);
    // options change only with Save
    QCOMPARE(ReadSettingDwordDefault("OV_SEARCH_FLAGS", -1), -1);
    bar.OnSave();
    QVERIFY(!bar.IsExpanded());
    // 0x33 is the first-start default 0x13 with 0x20 added; 0x20 is the value the "source" row of
    // startingOptions stores.
    QCOMPARE(ReadSettingDwordDefault("OV_SEARCH_FLAGS", -1), 0x33);
}

PV_QTEST_MAIN(COVFindDlgQTest)
#include "COVFindDlgQTest.moc"
