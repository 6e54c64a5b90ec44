#include "core/history/NoticeChannel.h"
#include "core/history/TrayToolTip.h"

#include <QTest>

namespace {

const QString Head = u"Tovrane\nNext run in 00:04:59"_qs;
const QString MoreOne = u"and %1 more task"_qs, MoreOther = u"and %1 more tasks"_qs;

// Twenty tasks whose last runs are told the way the grid's rows tell them;
// the tasks in these slots need the user.
QList<TrayTaskLine> TwentyTasks(const QList<int> &needingUser)
{
    QList<TrayTaskLine> tasks;
    for (int slot = 1; slot <= 20; ++slot) {
        const bool needs = needingUser.contains(slot);
        tasks.append({u"Task %1: Last run 10:0%2: %3"_qs.arg(slot).arg(slot % 10).arg(
                          needs ? u"1 moved, 2 files left: name clash"_qs : u"3 moved"_qs),
                      needs});
    }
    return tasks;
}

} // namespace

class TestTrayNotices : public QObject {
    Q_OBJECT
private slots:
    void toolTipFitsTheTray_data();
    void toolTipFitsTheTray();
    void toolTipOfTwentyTasksFitsThisSystemsTray();
};

void TestTrayNotices::toolTipFitsTheTray_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QList<TrayTaskLine>>("tasks");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QStringList>("lines");
    const QList<TrayTaskLine> two{{u"Task 1: Last run 10:01: 3 moved"_qs, false}, {u"Task 2: Not run yet"_qs, false}};
    QTest::newRow("fits whole") << Head << two << 127
                                << QStringList{u"Tovrane"_qs, u"Next run in 00:04:59"_qs, two[0].Text, two[1].Text};
    QTest::newRow("no limit: every task") << Head << TwentyTasks({}) << -1
                                          << (QStringList{u"Tovrane"_qs, u"Next run in 00:04:59"_qs} + [] {
                                                 QStringList texts;
                                                 for (const TrayTaskLine &task : TwentyTasks({}))
                                                     texts.append(task.Text);
                                                 return texts;
                                             }());
    QTest::newRow("twenty tasks: those needing the user first, the others counted")
        << Head << TwentyTasks({7, 15}) << 127
        << QStringList{u"Tovrane"_qs, u"Next run in 00:04:59"_qs,
                       u"Task 7: Last run 10:07: 1 moved, 2 files left: name clash"_qs, u"and 19 more tasks"_qs};
    QTest::newRow("one left out: the singular")
        << Head << two << int(Head.size() + 1 + two[0].Text.size() + 1 + 16)
        << QStringList{u"Tovrane"_qs, u"Next run in 00:04:59"_qs, two[0].Text, u"and 1 more task"_qs};
    QTest::newRow("a head too long is cut after a word") << u"Tovrane\nPaused at 00:04:59, the schedule waits"_qs << two << 32
                                                         << QStringList{u"Tovrane"_qs, u"Paused at 00:04:59, the\u2026"_qs};
    QTest::newRow("Chinese is cut between its characters")
        << u"Tovrane\n下次运行：00:04:59，任务都已完成"_qs << two << 25
        << QStringList{u"Tovrane"_qs, u"下次运行：00:04:59，任务\u2026"_qs};
}

void TestTrayNotices::toolTipFitsTheTray()
{
    QFETCH(QString, head);
    QFETCH(QList<TrayTaskLine>, tasks);
    QFETCH(int, maxLength);
    QFETCH(QStringList, lines);
    const QString tip = TrayToolTip(head, tasks, MoreOne, MoreOther,
                                    maxLength < 0 ? std::nullopt : std::optional<qsizetype>(maxLength));
    QCOMPARE(tip.split(u'\n'), lines);
    if (maxLength >= 0)
        QVERIFY2(tip.size() <= maxLength, qPrintable(QString::number(tip.size())));
}

// The tray of this system takes the tooltip of twenty tasks: where it holds
// only so many characters (Windows: 127), the summary fits and still names a
// task that needs the user.
void TestTrayNotices::toolTipOfTwentyTasksFitsThisSystemsTray()
{
    const QString tip = TrayToolTip(Head, TwentyTasks({18}), MoreOne, MoreOther, TrayToolTipLimit());
    if (const std::optional<qsizetype> limit = TrayToolTipLimit())
        QVERIFY2(tip.size() <= *limit, qPrintable(QString::number(tip.size()) + u": "_qs + tip));
    QVERIFY2(tip.contains(u"\nTask 18: Last run 10:08: 1 moved, 2 files left: name clash\n"_qs), qPrintable(tip));
}

QTEST_GUILESS_MAIN(TestTrayNotices)
#include "tst_TrayNotices.moc"
