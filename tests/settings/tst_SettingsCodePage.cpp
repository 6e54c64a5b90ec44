// Config.ini on Windows, checked against Windows' own profile functions
// (profile_writer's --system-write and --system-read) in the ANSI code page
// that TOVRANE_TEST_CODE_PAGE names, which the test's locale gives.
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTest>

#include <optional>

namespace {

// Folder names for one code page: two it holds, and one it does not.
struct CodePageTexts {
    QString First, Second, Outside;
};

CodePageTexts TextsOf(int codePage)
{
    if (codePage == 936)
        return {QStringLiteral(u"D:\\归档"), QStringLiteral(u"D:\\旅行 2026"), QStringLiteral(u"D:\\यात्रा")};
    // Every character of bytes 0x80 to 0x9F, the ones only Windows' page has.
    return {QStringLiteral(u"C:\\Média – 2026"),
            QStringLiteral(u"C:\\€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ\u0081\u008D\u008F\u0090\u009D"), QStringLiteral(u"D:\\归档")};
}

QString TextOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(QByteArrayView(bytes).sliced(2));
    return QString::fromLatin1(bytes);
}

} // namespace

// How a failed comparison shows a task.
char *toString(const TaskRecord &task) // NOLINT(readability-identifier-naming): QTest looks for this name
{
    return QTest::toString(task.FileType + u" | "_qs + task.From + u" | "_qs + task.To);
}

class SettingsCodePageTest : public QObject {
    Q_OBJECT

    int m_codePage = 0;

    // What the peer printed; nothing when it failed.
    static std::optional<QByteArray> runPeer(const QStringList &args)
    {
        QProcess peer;
        peer.start(QCoreApplication::applicationDirPath() + u"/profile_writer"_qs, args);
        if (!peer.waitForFinished(30000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
            qWarning("profile_writer %s failed: %s", qPrintable(args.join(u' ')), peer.readAllStandardError().constData());
            return std::nullopt;
        }
        return peer.readAllStandardOutput().trimmed();
    }
    static bool systemWrite(const QString &section, const QString &key, const QString &value)
    {
        return runPeer({u"--system-write"_qs, QDir::toNativeSeparators(ConfigFilePath()), section, key, value}).has_value();
    }
    // The value as Windows reads it; a text no value holds when the peer failed.
    static QString systemRead(const QString &section, const QString &key)
    {
        const std::optional<QByteArray> hex = runPeer(
            {u"--system-read"_qs, QDir::toNativeSeparators(ConfigFilePath()), section, key});
        return hex ? QString::fromUtf8(QByteArray::fromHex(*hex)) : u"(not read)\n"_qs;
    }

private slots:
    void initTestCase()
    {
        m_codePage = qEnvironmentVariableIntValue("TOVRANE_TEST_CODE_PAGE");
        QVERIFY(m_codePage != 0);
        // The locale gave the code page asked for; else every case below tests another one.
        QCOMPARE(runPeer({u"--code-page"_qs}).value_or(QByteArray()).toInt(), m_codePage);
    }

    // Tovrane reads what Windows wrote, and what Tovrane writes Windows reads
    // back exactly: in the code page while it holds every text, else the whole
    // file in UTF-16LE with a mark; a new file is made that way from the start.
    void windowsReadsWhatTovraneWrites_data() const
    {
        QTest::addColumn<bool>("writtenByWindows");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("unicode");
        const CodePageTexts texts = TextsOf(m_codePage);
        QTest::newRow("Windows' file, a task in its code page") << true << texts.Second << false;
        QTest::newRow("Windows' file, a task outside its code page") << true << texts.Outside << true;
        QTest::newRow("a new file") << false << texts.Second << true;
    }

    void windowsReadsWhatTovraneWrites() const
    {
        QFETCH(bool, writtenByWindows);
        QFETCH(QString, added);
        QFETCH(bool, unicode);
        const CodePageTexts texts = TextsOf(m_codePage);
        TemporaryWorkingFolder folder;
        QList<TaskRecord> expected;
        if (writtenByWindows) {
            const TaskRecord first{u"*.txt"_qs, texts.First, texts.Second, 1};
            QVERIFY(systemWrite(u"Interval"_qs, u"Minute"_qs, u"05"_qs));
            QVERIFY(systemWrite(u"Task1"_qs, u"FileType"_qs, first.FileType));
            QVERIFY(systemWrite(u"Task1"_qs, u"From"_qs, first.From));
            QVERIFY(systemWrite(u"Task1"_qs, u"To"_qs, first.To));
            QVERIFY(!ReadBytes(ConfigFilePath()).startsWith("\xFF\xFE"));
            expected.append(first);
            QCOMPARE(LoadTasks(), expected);
            QCOMPARE(LoadIntervalText(), u"00:05:00"_qs);
        }
        const TaskRecord task{u"*.doc"_qs, added, texts.First, static_cast<int>(expected.size()) + 1};
        QCOMPARE(AddTaskToFreeSlot(task.FileType, task.From, task.To), task.Slot);
        expected.append(task);
        QCOMPARE(LoadTasks(), expected);

        const QByteArray bytes = ReadBytes(ConfigFilePath());
        QCOMPARE(bytes.startsWith("\xFF\xFE"), unicode);
        const QString text = TextOf(bytes);
        QCOMPARE(text.count(u"\r\n"_qs), text.count(u'\n'));
        for (const TaskRecord &stored : expected) {
            const QString section = u"Task"_qs + QString::number(stored.Slot);
            QCOMPARE(systemRead(section, u"FileType"_qs), stored.FileType);
            QCOMPARE(systemRead(section, u"From"_qs), stored.From);
            QCOMPARE(systemRead(section, u"To"_qs), stored.To);
        }
        if (writtenByWindows)
            QCOMPARE(systemRead(u"Interval"_qs, u"Minute"_qs), u"05"_qs);
    }

    // A file of UTF-8 lines without a mark comes only from an earlier Tovrane:
    // it is read as UTF-8 and stays so.
    void earlierUtf8FileStaysUtf8() const
    {
        const CodePageTexts texts = TextsOf(m_codePage);
        TemporaryWorkingFolder folder;
        const QByteArray before = "[Task1]\nFileType=*.txt\nFrom=" + texts.First.toUtf8() + "\nTo=D:\\b\n";
        WriteBytes(ConfigFilePath(), before);
        const QList<TaskRecord> stored{TaskRecord{u"*.txt"_qs, texts.First, u"D:\\b"_qs, 1}};
        QCOMPARE(LoadTasks(), stored);
        QCOMPARE(AddTaskToFreeSlot(u"*.doc"_qs, texts.Outside, u"D:\\c"_qs), 2);
        QCOMPARE(ReadBytes(ConfigFilePath()),
                 before + "[Task2]\nFileType=*.doc\nFrom=" + texts.Outside.toUtf8() + "\nTo=D:\\c\n");
    }
};

QTEST_GUILESS_MAIN(SettingsCodePageTest)
#include "tst_SettingsCodePage.moc"
