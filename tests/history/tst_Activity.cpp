#include "core/history/DesktopNotices.h"
#include "core/history/HistoryModel.h"
#include "core/history/HistoryReader.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryText.h"
#include "core/scheduling/Scheduler.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/TaskResultMarks.h"
#include "history/RunHistoryWriter.h"

#include "HistoryFixture.h"
#include "Recorders.h"
#include "WindowsFixture.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <array>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace {

// Chooses an entry of a filter box as the user does.
void Choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Whether the rows asked for last came, the event loop turning meanwhile.
bool Answered(const HistoryModel &model)
{
    return QTest::qWaitFor([&model] { return !model.IsWaiting(); });
}

QStringList Column(const HistoryModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row, column), Qt::DisplayRole).toString());
    return texts;
}

} // namespace

class TestActivity : public QObject {
    Q_OBJECT
private slots:
    void init() { SetProgramFolder(BuiltProgramFolder()); }
    void cleanupTestCase() { SetProgramFolder({}); }
    void shownBytesAreLossless_data();
    void shownBytesAreLossless();
    void windowShowsFiltersAndSearchesRealRuns();
    void modelFetchesAsItScrolls();
    void queriesLeaveTheWindowFree();
    void repeatedProblemsAreOneRow();
    void groupsPageByTheirNewestEntry();
    void noticeOpensItOnTheProblem();
    void placedWithinTheScreen_data();
    void placedWithinTheScreen();
    void textsInEveryLanguage();
    void mainWindowMenuOpensIt();
    void gridRowsTellTheLastRun();
};

void TestActivity::shownBytesAreLossless_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("a.mp4") << u"a.mp4"_qs;
    QTest::newRow("chinese") << QByteArray("视频.mp4") << u"视频.mp4"_qs;
    QTest::newRow("line break and tab") << QByteArray("a\nb\tc\r") << u"a\\nb\\tc\\r"_qs;
    QTest::newRow("invalid bytes") << QByteArray("a\xff\xfe") << u"a\\xff\\xfe"_qs;
    QTest::newRow("backslash is not an escape") << QByteArray("a\\xff") << u"a\\\\xff"_qs;
    QTest::newRow("overlong and surrogate") << QByteArray("\xc0\xaf\xed\xa0\x80") << u"\\xc0\\xaf\\xed\\xa0\\x80"_qs;
    QTest::newRow("cut sequence") << QByteArray("\xe8\xa7") << u"\\xe8\\xa7"_qs;
    QTest::newRow("delete") << QByteArray("\x7f") << u"\\x7f"_qs;
}

void TestActivity::shownBytesAreLossless()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ShownBytes(bytes), shown);
}

// Real movers: a moved file, a clash, a file in use, a name no line can
// hold, and a task whose source folder is missing.
void TestActivity::windowShowsFiltersAndSearchesRealRuns()
{
    Folders f;
    const QString &source = f.Source, &target = f.Target, &history = f.History;
    const QByteArray oddName = "Line\nbreak\xff.mp4";
    WriteNamed(source, "a.mp4", "a");
    WriteNamed(source, oddName, "odd");
    WriteNamed(source, "clash.mp4", "new");
    WriteNamed(target, "clash.mp4", "old");
    WriteNamed(source, "busy.mp4", "busy");
    const int writer = ::open(PathOf(source, "busy.mp4").constData(), O_WRONLY | O_CLOEXEC);
    QCOMPARE(RunMover({u"--history"_qs, history, source, u"*.mp4"_qs, target}), 1);
    ::close(writer);
    QCOMPARE(RunMover({u"--history"_qs, history, f.Working.FilePath(u"gone"_qs), u"*.mp4"_qs, target}), 2);

    HistoryStore store = OpenStore(history);
    HistoryReader reader(history);
    TFrmActivity window(store, reader);
    window.ShowFor(u"English"_qs);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), u"Activity"_qs);
    const HistoryModel &model = window.Model();
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(Column(model, HistoryModel::What).first(), u"The run moved nothing"_qs); // newest first
    // The mover's reason in plain words.
    QCOMPARE(Column(model, HistoryModel::Why).first(),
             u"the source folder '"_qs + f.Working.FilePath(u"gone"_qs) + u"' does not exist"_qs);
    QVERIFY(Column(model, HistoryModel::What).contains(u"Left: in use"_qs));
    QVERIFY(Column(model, HistoryModel::Name).contains(u"Line\\nbreak\\xff.mp4"_qs));

    auto *outcomes = window.findChild<QComboBox *>(u"cbOutcomeFilter"_qs);
    auto *tasks = window.findChild<QComboBox *>(u"cbTaskFilter"_qs);
    auto *search = window.findChild<QLineEdit *>(u"edSearch"_qs);
    Choose(outcomes, outcomes->findText(u"Name clashes"_qs));
    QVERIFY(Answered(model));
    QCOMPARE(Column(model, HistoryModel::Name), QStringList{u"clash.mp4"_qs});
    QCOMPARE(Column(model, HistoryModel::What),
             QStringList{u"Not moved: a different file of that name is in the target folder"_qs});
    Choose(outcomes, outcomes->findText(u"Moved"_qs));
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 2);
    Choose(outcomes, 0);
    QCOMPARE(tasks->count(), 3); // all, and the two tasks
    Choose(tasks, 2);
    QVERIFY(Answered(model));
    QCOMPARE(Column(model, HistoryModel::What), QStringList{u"The run moved nothing"_qs});
    Choose(tasks, 0);

    // Any case of the letters, and % and _ taken as they are.
    search->setText(u"line"_qs);
    QVERIFY(Answered(model));
    QCOMPARE(Column(model, HistoryModel::Name), QStringList{u"Line\\nbreak\\xff.mp4"_qs});
    QCOMPARE(model.Entry(0).Name, oddName);
    search->setText(u"%"_qs);
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 0);
    search->setText({});
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 5);

    // A moved file's folder is its target; a file left behind is in its source.
    FolderRecorder folders;
    auto *table = window.findChild<QTableView *>(u"tvHistory"_qs);
    const int moved = int(Column(model, HistoryModel::Name).indexOf(u"a.mp4"_qs));
    const int busy = int(Column(model, HistoryModel::Name).indexOf(u"busy.mp4"_qs));
    table->selectRow(moved);
    QTest::mouseClick(window.findChild<QPushButton *>(u"btnOpenFolder"_qs), Qt::LeftButton);
    table->selectRow(busy);
    QTest::mouseClick(window.findChild<QPushButton *>(u"btnOpenFolder"_qs), Qt::LeftButton);
    QCOMPARE(folders.Opened, (QStringList{target, source}));
    ::unlink(PathOf(target, oddName).constData());
}

void TestActivity::modelFetchesAsItScrolls()
{
    Folders f;
    constexpr int files = 2 * HistoryModel::PageSize + 50;
    for (int i = 0; i < files; ++i)
        WriteNamed(f.Source, "f" + QByteArray::number(i), {});
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"f*"_qs, f.Target}), 0);
    HistoryReader reader(f.History);
    HistoryModel model(reader);
    model.Reload();
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), HistoryModel::PageSize);
    QSet<qint64> ids;
    while (model.canFetchMore({})) {
        model.fetchMore({});
        QVERIFY(!model.canFetchMore({})); // one page asked for at a time
        QVERIFY(Answered(model));
    }
    QCOMPARE(model.rowCount(), files);
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.insert(model.Entry(row).Id);
        QVERIFY(row == 0 || model.Entry(row).Id < model.Entry(row - 1).Id);
    }
    QCOMPARE(ids.size(), files);
}

// The rows are read on the reader's thread: while it has not answered, the
// window's event loop turns and the window takes the user's keys; the rows
// come with the answer.
void TestActivity::queriesLeaveTheWindowFree()
{
    Folders f;
    WriteNamed(f.Source, "a.mp4", "a");
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"*.mp4"_qs, f.Target}), 0);
    HistoryStore store = OpenStore(f.History);
    HistoryReader reader(f.History);
    // A read that holds the reader's thread until the test lets it go.
    std::promise<void> letGo;
    reader.Ask([held = letGo.get_future().share()](const HistoryStore &) {
        held.wait();
        return HistoryReader::Answer();
    });
    TFrmActivity window(store, reader);
    const HistoryModel &model = window.Model();
    QVERIFY(!model.IsWaiting()); // hidden, it asks nothing
    window.ShowFor(u"English"_qs);
    bool turned = false;
    QTimer::singleShot(0, &window, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    auto *search = window.findChild<QLineEdit *>(u"edSearch"_qs);
    QTest::keyClicks(search, u"a."_qs);
    QCOMPARE(search->text(), u"a."_qs);
    QVERIFY(model.IsWaiting());
    QCOMPARE(model.rowCount(), 0);

    letGo.set_value();
    QVERIFY(Answered(model));
    QCOMPARE(Column(model, HistoryModel::Name), QStringList{u"a.mp4"_qs});
}

// The same clash in three runs is one row seen three times, from the first
// run to the last; the history keeps all three entries.
void TestActivity::repeatedProblemsAreOneRow()
{
    Folders f;
    const QString &source = f.Source, &target = f.Target, &history = f.History;
    WriteNamed(source, "clash.mp4", "new");
    WriteNamed(target, "clash.mp4", "old");
    for (const QByteArray name : {"a.mp4", "b.mp4", "c.mp4"}) {
        WriteNamed(source, name, name);
        QCOMPARE(RunMover({u"--history"_qs, history, source, u"*.mp4"_qs, target}), 1);
    }
    const HistoryStore store = OpenStore(history);
    const QList<HistoryEntry> clashes = AllEntries(store, {0, OutcomeBit(HistoryOutcome::Clash), {}});
    QCOMPARE(clashes.size(), 3);

    HistoryReader reader(history);
    HistoryModel model(reader);
    model.Reload();
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 4);
    const int row = int(Column(model, HistoryModel::Name).indexOf(u"clash.mp4"_qs));
    QVERIFY(row >= 0 && row <= 1); // seen in the last run, as c.mp4
    for (int other = 0; other < model.rowCount(); ++other)
        QCOMPARE(model.data(model.index(other, HistoryModel::Count), Qt::DisplayRole).toInt(), other == row ? 3 : 1);
    QCOMPARE(Column(model, HistoryModel::Name).mid(2), (QStringList{u"b.mp4"_qs, u"a.mp4"_qs}));
    const HistoryGroup &clash = model.Group(row);
    QCOMPARE(clash.Latest.Id, clashes.first().Id);
    QCOMPARE(clash.Latest.Time, clashes.first().Time);
    QCOMPARE(clash.First, clashes.last().Time);
    QCOMPARE(model.data(model.index(row, HistoryModel::FirstSeen), Qt::DisplayRole).toString(),
             clashes.last().Time.toString(u"yyyy-MM-dd HH:mm:ss"_qs));
    // A filter and a search group what they find the same way.
    model.SetQuery({0, OutcomeBit(HistoryOutcome::Clash), u"CLASH"_qs});
    QVERIFY(Answered(model));
    QCOMPARE(Column(model, HistoryModel::Count), QStringList{u"3"_qs});
    QCOMPARE(AllEntries(store).size(), 6);
}

// Pages of groups follow one another by their newest entries: a group whose
// newest entry is on one page is on no later page, whatever the age of its
// other entries, and is counted whole; the same name with another outcome or
// reason, or none, is a group of its own.
void TestActivity::groupsPageByTheirNewestEntry()
{
    Folders f;
    const std::string history = f.History.toStdString();
    const std::array<const char *, 3> moved{"m0", "m1", "m2"};
    for (int run = 0; run < 3; ++run) {
        RunHistoryWriter writer(history, {}, "/in", "*", "/out");
        writer.Add(HistoryOutcome::Clash, "x", -1, "there");
        if (run == 1)
            writer.Add(HistoryOutcome::Clash, "x", -1, {});
        writer.Add(HistoryOutcome::Moved, moved[std::size_t(run)], 1, {});
        if (run < 2)
            writer.Add(HistoryOutcome::Failed, "x", -1, "there");
        QVERIFY(writer.Finish(0, {}).empty());
    }
    const HistoryStore store = OpenStore(f.History);
    const QList<HistoryGroup> all = store.Groups({}, 0, 100);
    QStringList shown;
    for (const HistoryGroup &group : all)
        shown << QString::fromUtf8(QByteArrayList{group.Latest.Name, QByteArray::number(int(group.Latest.Outcome)),
                                                  group.Latest.Reason, QByteArray::number(group.Count)}
                                       .join(' '));
    QCOMPARE(shown,
             (QStringList{u"m2 0  1"_qs, u"x 3 there 3"_qs, u"x 4 there 2"_qs, u"m1 0  1"_qs, u"x 3  1"_qs, u"m0 0  1"_qs}));
    QCOMPARE(all[1].First, AllEntries(store, {0, OutcomeBit(HistoryOutcome::Clash), {}}).last().Time);
    QList<qint64> paged, newest;
    for (qint64 before = 0;;) {
        const QList<HistoryGroup> page = store.Groups({}, before, 1);
        if (page.isEmpty())
            break;
        QCOMPARE(page[0].Count, all[paged.size()].Count);
        paged << page[0].Latest.Id;
        before = page[0].Latest.Id;
    }
    for (const HistoryGroup &group : all)
        newest << group.Latest.Id;
    QCOMPARE(paged, newest);
}

// A click on a notice opens Activity on the task's problem: an earlier
// search and filter are gone, the problem's row is selected, and the window
// fits on the screen, centred on the main window.
void TestActivity::noticeOpensItOnTheProblem()
{
    Windows windows;
    const QString root = QDir::currentPath();
    for (const char *folder : {"in", "out"})
        QDir().mkpath(root + u'/' + QLatin1String(folder));
    for (const QByteArray name : {"clash.mp4", "second.mp4"}) {
        WriteNamed(root + u"/in"_qs, name, "new");
        WriteNamed(root + u"/out"_qs, name, "old");
    }
    WriteNamed(root + u"/in"_qs, "fine.mp4", "fine");
    const QByteArray base = QFile::encodeName(root);
    WriteBytes(u"Config.ini"_qs, TaskSlot(3, "*.mp4", base + "/in", base + "/out"));
    windows.Start();
    CentreOnScreen(FrmMain);
    SetProgramFolder(BuiltProgramFolder());
    FrmMain->TaskScheduler().RunNow();
    QTRY_VERIFY_WITH_TIMEOUT(FrmMain->LastResults()->IsMarked(1), 60000);

    // An old search that finds nothing, and a filter that hides clashes.
    FrmMain->menuBar()->actions().last()->trigger();
    auto *search = FrmActivity->findChild<QLineEdit *>(u"edSearch"_qs);
    auto *outcomes = FrmActivity->findChild<QComboBox *>(u"cbOutcomeFilter"_qs);
    Choose(outcomes, outcomes->findText(u"Moved"_qs));
    search->setText(u"nothing like it"_qs);
    QVERIFY(Answered(FrmActivity->Model()));
    QCOMPARE(FrmActivity->Model().rowCount(), 0);
    FrmActivity->close();

    HistoryStore store;
    QString problem;
    QVERIFY2(store.OpenForReading(HistoryFilePath(), problem), qPrintable(problem));
    const qint64 task = store.TaskIdOf({u"*.mp4"_qs, root + u"/in"_qs, root + u"/out"_qs, 3});
    // A problem the history no longer has: the latest problem's row.
    DesktopNotices &notices = windows.Application().Notices();
    emit notices.Clicked(task, {HistoryOutcome::Clash, {}, "gone.mp4", {}});
    QVERIFY(FrmActivity->isVisible());
    QCOMPARE(search->text(), QString());
    QCOMPARE(outcomes->currentIndex(), 0);
    const HistoryModel &model = FrmActivity->Model();
    QVERIFY(Answered(model));
    QCOMPARE(model.rowCount(), 3);
    auto *table = FrmActivity->findChild<QTableView *>(u"tvHistory"_qs);
    const auto selectedRow = [table] {
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        return selected.size() == 1 ? selected.first().row() : -1;
    };
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(model.Entry(0).Outcome, HistoryOutcome::Clash);
    QCOMPARE(model.data(model.index(0, HistoryModel::Task), Qt::DisplayRole).toString(), u"3"_qs);
    // The notice's own problem: its row, wherever it is.
    const QByteArray other = model.Entry(0).Name == "clash.mp4" ? "second.mp4" : "clash.mp4";
    emit notices.Clicked(task, {HistoryOutcome::Clash, {}, other, {}});
    QVERIFY(Answered(model));
    QVERIFY(selectedRow() > 0);
    QCOMPARE(model.Entry(selectedRow()).Name, other);
    // Sized to the screen (the window's 900 pixels are more than the test screen has), frame and all,
    // centred on the main window where the screen leaves room.
    const QRect screen = FrmActivity->screen()->availableGeometry(), frame = FrmActivity->frameGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(u"%1 %2"_qs.arg(screen.width()).arg(frame.width())));
    const QPoint offCentre = FrmActivity->geometry().center() - FrmMain->geometry().center();
    QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
             qPrintable(u"%1 %2"_qs.arg(offCentre.x()).arg(offCentre.y())));
    // Each column as wide as its texts: the count's column is narrow, the file's shows the whole name.
    QVERIFY(table->columnWidth(HistoryModel::Count) < table->columnWidth(HistoryModel::When));
    QVERIFY(table->columnWidth(HistoryModel::Name) >= table->fontMetrics().horizontalAdvance(u"clash.mp4"_qs));
    SetProgramFolder(BuiltProgramFolder());
}

void TestActivity::placedWithinTheScreen_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("placed");
    const QRect area(0, 30, 1000, 700);
    QTest::newRow("centred on the anchor") << QSize(400, 300) << QRect(300, 200, 200, 100) << area
                                           << QRect(200, 100, 400, 300);
    QTest::newRow("no anchor: centred on the screen") << QSize(400, 300) << QRect() << area << QRect(300, 230, 400, 300);
    QTest::newRow("anchor at the edge: kept inside")
        << QSize(400, 300) << QRect(900, 650, 100, 80) << area << QRect(600, 430, 400, 300);
    // At twice the scale a 900 x 480 window is 1800 x 960 device pixels on a 1366 x 768 screen.
    QTest::newRow("larger than the screen")
        << QSize(1800, 960) << QRect(100, 100, 200, 100) << QRect(0, 0, 1366, 738) << QRect(0, 0, 1366, 738);
    QTest::newRow("wider only") << QSize(1200, 300) << QRect(500, 400, 100, 100) << area << QRect(0, 300, 1000, 300);
}

void TestActivity::placedWithinTheScreen()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, anchor);
    QFETCH(QRect, workArea);
    QFETCH(QRect, placed);
    QCOMPARE(PlacedWithin(wanted, anchor, workArea), placed);
}

void TestActivity::textsInEveryLanguage()
{
    const QStringList keys{u"ActivityTitle"_qs,
                           u"ActivityTask"_qs,
                           u"ActivityShow"_qs,
                           u"ActivitySearch"_qs,
                           u"ActivitySearchHint"_qs,
                           u"ActivityRefresh"_qs,
                           u"ActivityOpenFolder"_qs,
                           u"ActivityAllTasks"_qs,
                           u"ActivityShowAll"_qs,
                           u"ActivityShowMoved"_qs,
                           u"ActivityShowLeft"_qs,
                           u"ActivityShowClash"_qs,
                           u"ActivityShowFailed"_qs,
                           u"ActivityShowRuns"_qs,
                           u"ActivityWhen"_qs,
                           u"ActivityWhat"_qs,
                           u"ActivityName"_qs,
                           u"ActivityFrom"_qs,
                           u"ActivityTo"_qs,
                           u"ActivityWhy"_qs,
                           u"OutcomeMoved"_qs,
                           u"OutcomeInUse"_qs,
                           u"OutcomeTooNew"_qs,
                           u"OutcomeClash"_qs,
                           u"OutcomeFailed"_qs,
                           u"OutcomeNotice"_qs,
                           u"OutcomeRunFailed"_qs,
                           u"OutcomeStillRunning"_qs,
                           u"OutcomeCutShort"_qs,
                           u"TaskLastRunCounts"_qs,
                           u"TaskNotRunYet"_qs,
                           u"TaskNeedsYou"_qs,
                           u"NoticeTitle"_qs,
                           u"ActivityTaskColumn"_qs,
                           u"ActivityFirstSeen"_qs,
                           u"ActivityCount"_qs,
                           u"NoticeCannotRun"_qs,
                           u"NoticeClash.Other"_qs,
                           u"NoticeFailed.Other"_qs,
                           u"NoticeUnrecorded"_qs,
                           u"NoticeQuoted"_qs,
                           u"TaskRunClashes.Other"_qs,
                           u"ReasonFolderMissing"_qs,
                           u"ReasonNotStarted"_qs,
                           u"ErrorDiskFull"_qs,
                           u"NoticeCheckTask.Other"_qs,
                           u"NoticeHistoryMovedAside"_qs,
                           u"NoticeHistoryStuck"_qs,
                           u"NoticeHistoryRefused"_qs};
    for (const QString &language : {u"English"_qs, u"简体中文"_qs, u"繁体中文"_qs}) {
        QVERIFY(!GetLangText(language, u"Activity.Caption"_qs).isEmpty());
        for (const QString &key : keys)
            QVERIFY2(!GetLangMessage(language, key, QString()).isEmpty(), qPrintable(language + u' ' + key));
    }
    HistoryStore store;
    HistoryReader reader({});
    TFrmActivity window(store, reader);
    window.ShowFor(u"简体中文"_qs);
    QCOMPARE(window.windowTitle(), u"活动记录"_qs);
    QCOMPARE(window.Model().headerData(HistoryModel::Why, Qt::Horizontal, Qt::DisplayRole).toString(), u"原因"_qs);
}

void TestActivity::mainWindowMenuOpensIt()
{
    Windows windows;
    windows.Start();
    QVERIFY(FrmActivity && !FrmActivity->isVisible());
    const QList<QAction *> entries = FrmMain->menuBar()->actions();
    QCOMPARE(entries.last()->objectName(), u"Activity"_qs); // the last entry, after Home
    entries.last()->trigger();
    QVERIFY(FrmActivity->isVisible());
    QCOMPARE(FrmActivity->windowTitle(), u"Activity"_qs);
}

// Real movers started by the scheduler: a task with a clash is marked, one
// that moved its file is not; the grid keeps its columns and widths.
void TestActivity::gridRowsTellTheLastRun()
{
    Windows windows;
    const QString root = QDir::currentPath();
    for (const char *folder : {"in1", "out1", "in2", "out2"})
        QDir().mkpath(root + u'/' + QLatin1String(folder));
    WriteNamed(root + u"/in1"_qs, "clash.mp4", "new");
    WriteNamed(root + u"/out1"_qs, "clash.mp4", "old");
    WriteNamed(root + u"/in2"_qs, "fine.mp4", "fine");
    const QByteArray base = QFile::encodeName(root);
    WriteBytes(u"Config.ini"_qs,
               TaskSlot(1, "*.mp4", base + "/in1", base + "/out1") + TaskSlot(2, "*.mp4", base + "/in2", base + "/out2"));
    windows.Create();
    const ProgramFolderOverride movers(BuiltProgramFolder());
    TaskResultMarks *marks = FrmMain->LastResults();
    auto *grid = windows.MainChild<StringGrid>("sgTask");
    // The last runs are read on the history's reading thread: while a read
    // holds it, the window is shown and drawn, and its rows wait for the answer.
    std::promise<void> letGo;
    windows.Application().History().Reader().Ask([held = letGo.get_future().share()](const HistoryStore &) {
        held.wait();
        return HistoryReader::Answer();
    });
    FrmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmMain));
    bool turned = false;
    QTimer::singleShot(0, FrmMain, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(marks->ToolTipOf(1), QString());
    QVERIFY(marks->IsWaiting());
    letGo.set_value();
    QTRY_COMPARE(marks->ToolTipOf(1), u"Not run yet"_qs);
    QVERIFY(!marks->IsWaiting());
    // The texts follow the language chosen.
    FrmMain->Language().Choose(u"简体中文"_qs);
    QCOMPARE(marks->ToolTipOf(1), u"尚未运行"_qs);
    FrmMain->Language().Choose(u"English"_qs);
    QCOMPARE(marks->ToolTipOf(0), QString()); // the title row
    QCOMPARE(marks->ToolTipOf(3), QString()); // the empty row below the tasks

    FrmMain->TaskScheduler().RunNow();
    QTRY_VERIFY_WITH_TIMEOUT(marks->IsMarked(1) && marks->ToolTipOf(2).contains(u"1 moved"_qs), 60000);
    QVERIFY(!marks->IsMarked(2));
    const QString clash = marks->ToolTipOf(1);
    QVERIFY2(clash.contains(u"0 moved"_qs) && clash.contains(u"1 clash,"_qs) && clash.contains(u"clash.mp4"_qs),
             qPrintable(clash));
    QVERIFY2(clash.contains(u"Needs your attention"_qs), qPrintable(clash));
    QCOMPARE(grid->ColCount(), 3);
    QCOMPARE(grid->ColWidths(0), 100);

    // Mended by the user: the next run clears the mark.
    QFile::remove(root + u"/out1/clash.mp4"_qs);
    FrmMain->TaskScheduler().RunNow();
    QTRY_VERIFY_WITH_TIMEOUT(!marks->IsMarked(1), 60000);
}

QTEST_MAIN(TestActivity)
#include "tst_Activity.moc"
