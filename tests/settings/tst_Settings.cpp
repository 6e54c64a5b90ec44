/*
 * Runs the settings functions against a real Config.ini in a temporary folder that is made the
 * working folder, and checks both what they return and the exact bytes they leave. A test prepares
 * the file, either raw through WriteBytes or through the functions themselves, then reads it back
 * with LoadTasks, LoadIntervalText or ReadConfigValue. The folder object has to be made before the
 * first settings call and outlive the last one, as the path of the file follows the working
 * folder. The concurrent test also starts the settings_adder program, which must lie beside the
 * test's own program.
 */
#include "core/platform/FileLock.h"
#include "core/platform/ProfileFile.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Puts a task into a slot of the caller's choice, which AddTaskToFreeSlot does not allow, so that
// a test can leave gaps. The three keys go in one call. An empty file type is accepted and leaves
// a slot that counts as free though its folders are set.
bool StoreTask(int slot, const QString &fileType, const QString &from, const QString &to)
{
    const QString section = u"Task"_qs + QString::number(slot);
    return WriteConfigValues({{section, u"FileType"_qs, fileType}, {section, u"From"_qs, from}, {section, u"To"_qs, to}});
}

// Writes the whole file at once without the settings functions, so a fault in them cannot spoil
// the starting state. Each slot gets a file type of its own, *.t1, *.t2 and so on, since a slot is
// taken only when its file type is not empty.
void FillAllSlots()
{
    QByteArray content;
    for (int slot = 1; slot <= TaskSlotCount; ++slot)
        content += "[Task" + QByteArray::number(slot) + "]\nFileType=*.t" + QByteArray::number(slot) + "\nFrom=/a\nTo=/b\n";
    WriteBytes(ConfigFilePath(), content);
}

} // namespace

// Holds no state between tests: each test, and each row of a data table, makes its own working
// folder. A failed QVERIFY or QCOMPARE returns from the test function at once, so clean-up must
// hang on destructors and not on later lines.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void noFile()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(LoadIntervalText(), u"00:10:00"_qs);
        // Reading must not create the file. The check has to come before the first add, which does
        // create it.
        QVERIFY(!QFile::exists(ConfigFilePath()));
        QCOMPARE(AddTaskToFreeSlot(u"*.MP4"_qs, u"/src"_qs, u"/dst"_qs), 1);
        QCOMPARE(ReadBytes(folder.FilePath(u"Config.ini"_qs)), NewFileBytes("[Task1]\nFileType=*.MP4\nFrom=/src\nTo=/dst\n"));
    }

    // Tasks come in slot order with the gaps left out, so the index in the list is not the slot:
    // index 1 holds slot 3 here. The next add takes the lowest free slot, 2, rather than the one
    // after the last.
    void slotsOneAndThreeTaken()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(StoreTask(1, u"*.a"_qs, u"/a1"_qs, u"/b1"_qs));
        QVERIFY(StoreTask(3, u"*.c"_qs, u"/a3"_qs, u"/b3"_qs));
        const QList<TaskRecord> tasks = LoadTasks();
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks[0].Slot, 1);
        QCOMPARE(tasks[1].Slot, 3);
        QCOMPARE(tasks[1].FileType, u"*.c"_qs);
        QCOMPARE(tasks[1].From, u"/a3"_qs);
        QCOMPARE(tasks[1].To, u"/b3"_qs);
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/a2"_qs, u"/b2"_qs), 2);
        QCOMPARE(LoadTasks().size(), 3);
    }

    void freeSlotWithStaleFoldersIsOverwritten()
    {
        TemporaryWorkingFolder folder;
        // Only the file type decides whether a slot is free. The old folders are there to show
        // that an add replaces all three texts and does not mix new ones with old.
        QVERIFY(StoreTask(1, QString(), u"/old-from"_qs, u"/old-to"_qs));
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(AddTaskToFreeSlot(u"x"_qs, u"/new-from"_qs, u"/new-to"_qs), 1);
        QCOMPARE(ReadConfigValue(u"Task1"_qs, u"From"_qs, QString()), u"/new-from"_qs);
        QCOMPARE(ReadConfigValue(u"Task1"_qs, u"To"_qs, QString()), u"/new-to"_qs);
    }

    void allSlotsTakenWritesNothing()
    {
        TemporaryWorkingFolder folder;
        FillAllSlots();
        const QByteArray before = ReadBytes(ConfigFilePath());
        // 0 is the answer for "no slot is free". It differs from TaskNotWritten, which means that
        // the write itself was refused or failed.
        QCOMPARE(AddTaskToFreeSlot(u"*.x"_qs, u"/a"_qs, u"/b"_qs), 0);
        QCOMPARE(ReadBytes(ConfigFilePath()), before);
        QCOMPARE(LoadTasks().size(), TaskSlotCount);
    }

    void emptyFoldersAreListed()
    {
        TemporaryWorkingFolder folder;
        // The opposite case of a free slot with stale folders: a file type alone makes a task,
        // which is listed so that the user can see and mend it.
        QVERIFY(StoreTask(2, u"*.x"_qs, QString(), QString()));
        const QList<TaskRecord> tasks = LoadTasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].Slot, 2);
        QVERIFY(tasks[0].From.isEmpty() && tasks[0].To.isEmpty());
    }

    void clearAllTasksKeepsTheInterval()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(SaveInterval(u"01"_qs, u"02"_qs, u"03"_qs));
        QVERIFY(StoreTask(4, u"*.x"_qs, u"/a"_qs, u"/b"_qs));
        QVERIFY(ClearAllTasks());
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(LoadIntervalText(), u"01:02:03"_qs);
        // The default "absent" would come back for a missing key. An empty text therefore shows
        // that clearing leaves an empty To in every slot, even in those that never held a task.
        for (int slot = 1; slot <= TaskSlotCount; ++slot)
            QCOMPARE(ReadConfigValue(u"Task"_qs + QString::number(slot), u"To"_qs, u"absent"_qs), QString());
    }

    void intervalText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // Each part falls back on its own, to 00, 10 and 00, and a stored text is taken as it
        // stands: 5 is not padded to 05.
        QTest::newRow("hour 5") << QByteArray("[Interval]\nHour=5\n") << "5:10:00";
        // A key that is there without a value gives the empty text, not the default of 00. Only a
        // missing key gives the default.
        QTest::newRow("present but empty hour") << QByteArray("[Interval]\nHour=\n") << ":10:00";
        QTest::newRow("all stored") << QByteArray("[Interval]\nHour=48\nMinute=00\nSecond=30\n") << "48:00:30";
        // The length is given because the text has a zero as its second byte, where the
        // constructor would otherwise stop. 13 counts the twelve bytes written out and the
        // literal's closing zero.
        QTest::newRow("garbage file") << QByteArray("\x01\x00\xff\xfe garbage", 13) << "00:10:00";
    }

    void intervalText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), content);
        QCOMPARE(LoadIntervalText(), expected);
    }

    // Config.ini as Windows' profile functions write it: single-byte lines in
    // the ANSI code page with CRLF, or UTF-16LE with a byte-order mark. It is
    // read back whole, and a task added to it leaves it in its encoding and
    // its line ends, with the tasks before it intact.
    void windowsWrittenSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("startsWith");
        const QString chinese = QStringLiteral(u"D:\\视频\\新建文件夹");
        // The encoder writes no byte-order mark unless asked to, so the mark is put in front by
        // hand.
        const auto utf16 = [](const QString &text) -> QByteArray {
            QStringEncoder encoder(QStringConverter::Utf16LE);
            return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
        };
        // The text ends in one CRLF, which the row without a last line end relies on: chopped(2)
        // takes off just these two characters.
        const auto config = [](const QString &from) -> QString {
            return u"[Interval]\r\nHour=01\r\nMinute=02\r\nSecond=03\r\n[Task1]\r\nFileType=*.mp4\r\nFrom="_qs + from +
                   u"\r\nTo=E:\\Archiv\r\n"_qs;
        };
        // These accented letters exist in Latin-1, so toLatin1 gives one byte for each. The
        // Chinese path would be lost that way and appears only in a UTF-16 row.
        const QString accented = QStringLiteral(u"C:\\Vidéos d'été");
        QTest::newRow("ANSI, CRLF") << config(accented).toLatin1() << accented << QByteArray("[Interval]\r\n");
        // The new section must start on a line of its own. Appended straight to the last line, it
        // would become part of the first task's To folder.
        QTest::newRow("ANSI, CRLF, no last line end")
            << config(accented).chopped(2).toLatin1() << accented << QByteArray("[Interval]\r\n");
        // In UTF-16LE the bracket is the byte 5B followed by a zero. The length of 4 keeps that
        // zero in the expected bytes.
        QTest::newRow("UTF-16LE with mark, Chinese") << utf16(config(chinese)) << chinese << QByteArray("\xFF\xFE[\0", 4);
        QTest::newRow("UTF-16LE with mark, ASCII")
            << utf16(config(u"C:\\in"_qs)) << u"C:\\in"_qs << QByteArray("\xFF\xFE[\0", 4);
    }

    void windowsWrittenSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, from);
        QFETCH(QByteArray, startsWith);
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), content);
        const TaskRecord first{u"*.mp4"_qs, from, u"E:\\Archiv"_qs, 1};
        QCOMPARE(LoadTasks(), QList<TaskRecord>{first});
        QCOMPARE(LoadIntervalText(), u"01:02:03"_qs);

        // The new task uses the same From text, so its accented or Chinese letters must be written
        // in the file's encoding as well as read from it.
        QCOMPARE(AddTaskToFreeSlot(u"*.txt"_qs, from, u"E:\\Texte"_qs), 2);
        const QByteArray written = ReadBytes(ConfigFilePath());
        QVERIFY(written.startsWith(startsWith));
        // Every line, the new ones too, ends as Windows ends lines.
        const QString text = written.startsWith("\xFF\xFE")
                                 ? QString(QStringDecoder(QStringConverter::Utf16LE)(QByteArrayView(written).sliced(2)))
                                 : QString::fromLatin1(written);
        // Each CRLF holds exactly one line feed, so equal counts mean that no line ends in a bare
        // line feed.
        QCOMPARE(text.count(u"\r\n"_qs), text.count(u'\n'));
        const QList<TaskRecord> expected{first, TaskRecord{u"*.txt"_qs, from, u"E:\\Texte"_qs, 2}};
        QCOMPARE(LoadTasks(), expected);
        QCOMPARE(LoadIntervalText(), u"01:02:03"_qs);
    }

    void saveIntervalWritesTheTexts()
    {
        TemporaryWorkingFolder folder;
        // The empty minute is stored as an empty value and stays empty when read. The default of
        // 10 must not take its place, hence 07::59.
        QVERIFY(SaveInterval(u"07"_qs, QString(), u"59"_qs));
        QCOMPARE(ReadBytes(ConfigFilePath()), NewFileBytes("[Interval]\nHour=07\nMinute=\nSecond=59\n"));
        QCOMPARE(LoadIntervalText(), u"07::59"_qs);
    }

    // A value the reading rules would cut is refused: the task would act on another folder.
    void valuesThatCannotComeBackWholeAreRefused()
    {
        TemporaryWorkingFolder folder;
        QCOMPARE(AddTaskToFreeSlot(u"*.x"_qs, u"/a"_qs, u"/b"_qs), 1);
        const QByteArray before = ReadBytes(ConfigFilePath());
        // The limit lies between 2047 characters, which are stored, and 2048, which are refused.
        // The first two checks go well past it with 3001: in the second the slash adds one to the
        // 3000 letters.
        QVERIFY(!IsStorableConfigValue(QString(3001, u'f')));
        // Slot 2 is free here, so TaskNotWritten can only come from the long folder. One value
        // that cannot be stored refuses the whole task, and no part of it reaches the file.
        QCOMPARE(AddTaskToFreeSlot(u"*.x"_qs, u"/"_qs + QString(3000, u'f'), u"/b"_qs), TaskNotWritten);
        QVERIFY(!WriteConfigValue(u"Task1"_qs, u"From"_qs, QString(2048, u'f')));
        QCOMPARE(ReadBytes(ConfigFilePath()), before);
        QVERIFY(IsStorableConfigValue(QString(2047, u'f')));
        QVERIFY(WriteConfigValue(u"Task1"_qs, u"From"_qs, QString(2047, u'f')));
        QCOMPARE(ReadConfigValue(u"Task1"_qs, u"From"_qs, QString()), QString(2047, u'f'));
    }

    // Every operation that writes says when the file could not be written:
    // read-only, or held by another writer for longer than a change waits.
    void failedWritesAreReported_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("read-only") << false;
        QTest::newRow("another writer holds the lock") << true;
    }

    void failedWritesAreReported()
    {
        QFETCH(bool, busy);
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        const QByteArray before = ReadBytes(ConfigFilePath());
        const NoLockWaiting noWaiting;
        // Optional so that the lock can be let go halfway through the test. The read-only row
        // leaves it empty.
        std::optional<FileLock> otherWriter;
        if (busy) {
            // The lock is on a file beside Config.ini, not on Config.ini itself. The name must be
            // the one the writing functions lock, or the two would not meet.
            otherWriter.emplace(ConfigFilePath() + u".lock"_qs);
            QVERIFY(otherWriter->TryLock(std::chrono::milliseconds(0)));
        } else {
            QVERIFY(QFile::setPermissions(ConfigFilePath(), QFileDevice::ReadOwner));
        }
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/a"_qs, u"/b"_qs), TaskNotWritten);
        QVERIFY(!ClearAllTasks());
        QVERIFY(!SaveInterval(u"01"_qs, u"02"_qs, u"03"_qs));
        QCOMPARE(ReadBytes(ConfigFilePath()), before);
        // Reading still works in both rows: it needs neither the lock nor the right to write.
        QCOMPARE(LoadTasks().size(), 1);
        // Both obstacles are removed whichever row runs: resetting an empty optional does nothing,
        // and a writable file stays writable. The same calls then succeed, which shows that the
        // obstacle alone made them fail.
        otherWriter.reset();
        QVERIFY(QFile::setPermissions(ConfigFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(ClearAllTasks());
        QVERIFY(SaveInterval(u"01"_qs, u"02"_qs, u"03"_qs));
        QCOMPARE(LoadIntervalText(), u"01:02:03"_qs);
    }

    // Without a working folder there is no settings file: defaults, and no write anywhere.
    void deletedWorkingFolder()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=05\n" + TaskSlot(1, "*.a"));
        // With the working folder gone its path may come out empty, and the file name added to it
        // would then point to the root. A file may already lie there, so the state before is
        // compared with the state after.
        const bool rootFileBefore = QFile::exists(u"/Config.ini"_qs);
        // Only Windows may skip. Elsewhere a failed removal goes on to the next check and fails
        // the test there.
        if (!QDir(folder.Path()).removeRecursively() && QSysInfo::productType() == u"windows"_qs)
            QSKIP("Windows does not remove a folder that is a working folder");
        QVERIFY(!QFileInfo::exists(folder.Path()));
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(LoadIntervalText(), u"00:10:00"_qs);
        QCOMPARE(ReadConfigValue(u"Interval"_qs, u"Hour"_qs, u"d"_qs), u"d"_qs);
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/a"_qs, u"/b"_qs), TaskNotWritten);
        QVERIFY(!ClearAllTasks());
        QVERIFY(!SaveInterval(u"01"_qs, u"02"_qs, u"03"_qs));
        QCOMPARE(QFile::exists(u"/Config.ini"_qs), rootFileBefore);
    }

    // The path is worked out afresh at each call and not kept from the first one. When the inner
    // folder object ends, the first folder is the working folder again and its task is found
    // untouched.
    void followsTheWorkingDirectory()
    {
        TemporaryWorkingFolder first;
        QCOMPARE(AddTaskToFreeSlot(u"a"_qs, u"/f"_qs, u"/t"_qs), 1);
        {
            TemporaryWorkingFolder second;
            QVERIFY(LoadTasks().isEmpty());
            QCOMPARE(AddTaskToFreeSlot(u"b"_qs, u"/f"_qs, u"/t"_qs), 1);
            QVERIFY(QFile::exists(second.FilePath(u"Config.ini"_qs)));
        }
        QCOMPARE(LoadTasks().size(), 1);
        QCOMPARE(LoadTasks()[0].FileType, u"a"_qs);
    }

    // An add does not look for an equal task: the slot is what tells two tasks apart.
    void duplicatesTakeTwoSlots()
    {
        TemporaryWorkingFolder folder;
        QCOMPARE(AddTaskToFreeSlot(u"*.MP4"_qs, u"/a"_qs, u"/b"_qs), 1);
        QCOMPARE(AddTaskToFreeSlot(u"*.MP4"_qs, u"/a"_qs, u"/b"_qs), 2);
        QCOMPARE(LoadTasks().size(), 2);
    }

    void unusableSettingsFiles()
    {
        TemporaryWorkingFolder folder;
        // A folder under the file's name exists but cannot be opened as a file. Readers fall back
        // to the defaults and a write reports failure.
        QVERIFY(QDir(folder.Path()).mkdir(ConfigFileName));
        QCOMPARE(LoadIntervalText(), u"00:10:00"_qs);
        QVERIFY(!WriteConfigValue(u"Interval"_qs, u"Hour"_qs, u"01"_qs));
        QVERIFY(QDir(folder.Path()).rmdir(ConfigFileName));

        // Bytes that look random but are the same on each run: 0, 138, 25, 163 and so on. They
        // repeat after 251 and stay below FE, so no byte-order mark can occur among them.
        QByteArray garbage(4096, '\0');
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>((i * 7919) % 251);
        WriteBytes(ConfigFilePath(), garbage);
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(ReadConfigValue(u"Interval"_qs, u"Hour"_qs, u"00"_qs), u"00"_qs);
        // A file that cannot be read as settings is left alone, not replaced by a fresh one: it
        // may be something the user wants to keep.
        QVERIFY(!WriteConfigValue(u"Interval"_qs, u"Hour"_qs, u"01"_qs));
        QCOMPARE(ReadBytes(ConfigFilePath()), garbage);
    }

    // Three programs add seven tasks each at the same time: each of the twenty
    // slots gets one task, every "stored" is true, and the one task too many is
    // told there is no free slot.
    void concurrentAddsLoseNoTask()
    {
        TemporaryWorkingFolder folder;
        std::vector<std::unique_ptr<QProcess>> adders;
        // Each adder is started and waited for until it stands ready, before any is told to go.
        // Otherwise the first could finish while the last is still starting, and nothing would
        // compete.
        for (const QString &name : {u"a"_qs, u"b"_qs, u"c"_qs}) {
            // A QProcess can be neither copied nor moved, so the growing vector holds pointers. If
            // a check fails, their destructors end the programs still running.
            auto &adder = adders.emplace_back(std::make_unique<QProcess>());
            adder->setWorkingDirectory(folder.Path());
            // In text mode, as the adder writes its lines with the system's line end.
            adder->start(QCoreApplication::applicationDirPath() + u"/settings_adder"_qs, {name, u"7"_qs},
                         QIODevice::ReadWrite | QIODevice::Text);
            QVERIFY2(adder->waitForReadyRead(10000), qPrintable(adder->errorString()));
            QCOMPARE(adder->readLine(), QByteArray("ready\n"));
        }
        // A loop of its own, so that the three are released as close together as possible.
        for (auto &adder : adders) {
            adder->write("go\n");
            QVERIFY(adder->waitForBytesWritten(10000));
        }
        QMap<QString, int> stored; // task -> slot
        int noFreeSlot = 0;
        for (auto &adder : adders) {
            QVERIFY(adder->waitForFinished(60000));
            QCOMPARE(adder->exitCode(), 0);
            // The text ends in a line end, so the last piece of the split is empty and is skipped.
            // A line such as "a-3 7" means that task a-3 went to slot 7.
            for (const QByteArray &line : adder->readAllStandardOutput().split('\n')) {
                if (line.isEmpty())
                    continue;
                const QList<QByteArray> parts = line.split(' ');
                QCOMPARE(parts.size(), 2);
                const int result = parts[1].toInt();
                QVERIFY2(result != TaskNotWritten, line.constData());
                if (result == NoFreeSlot)
                    ++noFreeSlot;
                else
                    stored.insert(QString::fromUtf8(parts[0]), result);
            }
        }
        QCOMPARE(noFreeSlot, 1);
        QCOMPARE(stored.size(), TaskSlotCount);
        QMap<QString, int> found;
        for (const TaskRecord &task : LoadTasks())
            found.insert(task.FileType, task.Slot);
        // Compares task by task with the slot each adder was told. Had two adders been given the
        // same slot, the later write would have replaced the earlier task, which would be missing
        // here.
        QCOMPARE(found, stored);
    }

    // A write that would take the file past the size limit is refused: the
    // file would then read as no settings file at all.
    void nearTheSizeLimitTasksStayReadable()
    {
        TemporaryWorkingFolder folder;
        QByteArray content = "[Interval]\nMinute=05\n" + TaskSlot(1, "*.a");
        // 80 bytes with its line end. The leading semicolon makes it a comment line, so it adds
        // size and no settings.
        const QByteArray filler = "; " + QByteArray(77, 'x') + "\n";
        while (content.size() + filler.size() <= ProfileFile::MaxFileSize - 40)
            content += filler;
        // The loop stops 0 to 79 bytes short of the limit less 40. Semicolons fill that gap and
        // the line end adds one byte, which leaves exactly 39 bytes free.
        content += QByteArray(ProfileFile::MaxFileSize - 40 - content.size(), ';') + "\n";
        WriteBytes(ConfigFilePath(), content);
        // The new section would take 67 bytes and only 39 are free.
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/from-a-long-folder"_qs, u"/to-a-long-folder"_qs), TaskNotWritten);
        QCOMPARE(ReadBytes(ConfigFilePath()), content);
        QCOMPARE(LoadTasks().size(), 1);
        QCOMPARE(LoadIntervalText(), u"00:05:00"_qs);
        // With short folders the section takes 35 bytes: 8 for its heading, then 13, 8 and 6 for
        // the three keys. It fits into the 39 free bytes, so the refusal before came from the size
        // alone.
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/f"_qs, u"/t"_qs), 2);
        QCOMPARE(LoadTasks().size(), 2);
    }

    // Changes of one slot: the others stay byte for byte, a task that uses no
    // setting keeps its three keys, and a switched-off slot still counts as taken.
    void oneSlotChanges()
    {
        TemporaryWorkingFolder folder;
        const QByteArray first = "; mine\n" + TaskSlot(1, "*.a", "/a1", "/b1");
        WriteBytes(ConfigFilePath(), first + TaskSlot(2, "*.b", "/a2", "/b2"));
        QVERIFY(SaveTask({u"*.c"_qs, u"/a3"_qs, u"/b3"_qs, 2}));
        QCOMPARE(ReadBytes(ConfigFilePath()), first + TaskSlot(2, "*.c", "/a3", "/b3"));

        QVERIFY(SetTaskEnabled(2, false));
        // The fields after the slot are enabled, minimum age in seconds and keep both. Those left
        // out take their defaults, and a default is not written as long as its key is not in the
        // file.
        QVERIFY(SaveTask({u"*.c"_qs, u"/a3"_qs, u"/b3"_qs, 2, false, 90, true}));
        QCOMPARE(ReadBytes(ConfigFilePath()),
                 first + TaskSlot(2, "*.c", "/a3", "/b3") + "Enabled=0\nMinAge=90\nOnClash=KeepBoth\n");
        QCOMPARE(LoadTasks().at(1), (TaskRecord{u"*.c"_qs, u"/a3"_qs, u"/b3"_qs, 2, false, 90, true}));
        // Back to leaving the file: the stored value gives way to the default.
        QVERIFY(SaveTask({u"*.c"_qs, u"/a3"_qs, u"/b3"_qs, 2, false, 90}));
        // A key once written stays with an empty value instead of being removed, and the empty
        // value reads as the default.
        QCOMPARE(ReadBytes(ConfigFilePath()), first + TaskSlot(2, "*.c", "/a3", "/b3") + "Enabled=0\nMinAge=90\nOnClash=\n");
        QVERIFY(!LoadTasks().at(1).KeepBoth);
        QVERIFY(SetTaskEnabled(1, false));
        // Slots 1 and 2 are both switched off but keep their file types, so the first free slot is
        // 3.
        QCOMPARE(AddTaskToFreeSlot(u"*.d"_qs, u"/a4"_qs, u"/b4"_qs), 3);

        // An emptied slot hands none of its settings to the next task it takes.
        QVERIFY(ClearTask(2));
        QCOMPARE(LoadTasks().size(), 2);
        QCOMPARE(AddTaskToFreeSlot(u"*.e"_qs, u"/a5"_qs, u"/b5"_qs), 2);
        // Without the clearing, the new task would start switched off and with the minimum age of
        // 90 that the old one had.
        QCOMPARE(LoadTasks().at(1), (TaskRecord{u"*.e"_qs, u"/a5"_qs, u"/b5"_qs, 2}));
        QVERIFY(SetTaskEnabled(1, true));
        QVERIFY(LoadTasks().at(0).Enabled);
        // Slots run from 1 to 20. 21 and 0 lie just outside and must be refused, not written as
        // sections that no reader looks at.
        QVERIFY(!SaveTask({u"*.x"_qs, u"/a"_qs, u"/b"_qs, 21}));
        QVERIFY(!ClearTask(0));
    }

    // Doubtful values fall to the default: only 0 switches a task off, and a minimum age that is
    // negative or not wholly a number counts as 0, so 5s is not read as 5. Letter case and blanks
    // around names and values do not matter.
    void taskSettingsAsStored_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("minAge");
        QTest::addColumn<bool>("keepBoth");
        QTest::newRow("none") << QByteArray() << true << 0 << false;
        QTest::newRow("off") << QByteArray("Enabled=0\n") << false << 0 << false;
        QTest::newRow("off with blanks") << QByteArray("enabled = 0 \n") << false << 0 << false;
        QTest::newRow("on") << QByteArray("Enabled=1\n") << true << 0 << false;
        QTest::newRow("anything else is on") << QByteArray("Enabled=no\n") << true << 0 << false;
        QTest::newRow("min age") << QByteArray("MinAge=45\n") << true << 45 << false;
        QTest::newRow("negative min age") << QByteArray("MinAge=-5\n") << true << 0 << false;
        QTest::newRow("unreadable min age") << QByteArray("MinAge=5s\n") << true << 0 << false;
        QTest::newRow("keep both") << QByteArray("OnClash=KeepBoth\n") << true << 0 << true;
        QTest::newRow("keep both, as typed") << QByteArray("onclash = keepboth \n") << true << 0 << true;
        QTest::newRow("empty clash setting leaves") << QByteArray("OnClash=\n") << true << 0 << false;
        QTest::newRow("any other clash setting leaves") << QByteArray("OnClash=Replace\n") << true << 0 << false;
    }

    void taskSettingsAsStored()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, enabled);
        QFETCH(int, minAge);
        QFETCH(bool, keepBoth);
        TemporaryWorkingFolder folder;
        // The lines follow the slot's own text directly, so they belong to the section Task1.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a") + lines);
        const QList<TaskRecord> tasks = LoadTasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].Enabled, enabled);
        QCOMPARE(tasks[0].MinAgeSeconds, minAge);
        QCOMPARE(tasks[0].KeepBoth, keepBoth);
    }

    void watchSettingAsStored_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("watch");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("watch") << QByteArray("Trigger=Watch\n") << true;
        QTest::newRow("watch, as typed") << QByteArray("trigger = watch \n") << true;
        QTest::newRow("empty") << QByteArray("Trigger=\n") << false;
        QTest::newRow("anything else") << QByteArray("Trigger=Countdown\n") << false;
    }

    void watchSettingAsStored()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, watch);
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a") + lines);
        QCOMPARE(LoadTasks().value(0).Watch, watch);
    }

    // The watch is one key beside the task's others, gone again when switched off.
    void watchSettingWritten()
    {
        TemporaryWorkingFolder folder;
        // Slot 1 is what the first add in an empty folder gets. With it in the record, the loaded
        // task can be compared whole.
        TaskRecord task{u"*.c"_qs, u"/a"_qs, u"/b"_qs, 1};
        task.Watch = true;
        QCOMPARE(AddTaskToFreeSlot(task), 1);
        QCOMPARE(ReadBytes(ConfigFilePath()), NewFileBytes(TaskSlot(1, "*.c", "/a", "/b") + "Trigger=Watch\n"));
        QCOMPARE(LoadTasks().value(0), task);
        task.Watch = false;
        QVERIFY(SaveTask(task));
        // Switching off empties the key and leaves its name in the file; an empty Trigger reads as
        // no watch.
        QCOMPARE(ReadBytes(ConfigFilePath()), NewFileBytes(TaskSlot(1, "*.c", "/a", "/b") + "Trigger=\n"));
    }

    // A reader that knows only the three texts of each slot, read one value at a
    // time by the private-profile rules, sees the same tasks in a file that
    // holds the new keys.
    void olderReaderSeesTheSameTasks()
    {
        TemporaryWorkingFolder folder;
        QCOMPARE(AddTaskToFreeSlot(u"*.a"_qs, u"/a1"_qs, u"/b1"_qs), 1);
        QCOMPARE(AddTaskToFreeSlot(u"*.b"_qs, u"/a2"_qs, u"/b2"_qs), 2);
        QCOMPARE(AddTaskToFreeSlot(u"*.c"_qs, u"/a3"_qs, u"/b3"_qs), 3);
        QVERIFY(SetTaskEnabled(1, false));
        QVERIFY(SaveTask({u"*.b"_qs, u"/a2"_qs, u"/b2"_qs, 2, true, 600}));
        QVERIFY(ClearTask(3));
        // SaveTask does not need an earlier add: slots 4 and 5 are filled here for the first time,
        // while the emptied slot 3 stays free.
        QVERIFY(SaveTask({u"*.d"_qs, u"/a4"_qs, u"/b4"_qs, 4, false, 5}));
        QVERIFY(SaveTask({u"*.e"_qs, u"/a5"_qs, u"/b5"_qs, 5, true, 0, true}));

        const ProfileFile plain(ConfigFilePath());
        QList<TaskRecord> older;
        for (int slot = 1; slot <= TaskSlotCount; ++slot) {
            const QString section = u"Task"_qs + QString::number(slot);
            const QString fileType = plain.Read(section, u"FileType"_qs, QString());
            const QString from = plain.Read(section, u"From"_qs, QString());
            const QString to = plain.Read(section, u"To"_qs, QString());
            // The emptied slot 3 still has its section, so the empty file type is what leaves it
            // out. Slots 1, 2, 4 and 5 remain.
            if (!fileType.isEmpty())
                older.append({fileType, from, to, slot});
        }
        QList<TaskRecord> current = LoadTasks();
        QCOMPARE(current.size(), 4);
        // Makes sure that a new setting really came from the file before the loop below wipes
        // them; without one the comparison would prove little.
        QVERIFY(current.last().KeepBoth);
        // The older records hold the defaults for these three fields, so they are set back here.
        // What is left to compare is the slot and the three texts.
        for (TaskRecord &task : current) {
            task.Enabled = true;
            task.MinAgeSeconds = 0;
            task.KeepBoth = false;
        }
        QCOMPARE(current, older);
    }

    void lineBreaksCannotAddSections()
    {
        TemporaryWorkingFolder folder;
        // Written as it stands, this one value would fill three lines and make a second task. It
        // is refused before anything is written, so not even an empty file appears.
        QCOMPARE(AddTaskToFreeSlot(u"*.x\n[Task2]\nFileType=evil"_qs, u"/a"_qs, u"/b"_qs), TaskNotWritten);
        QVERIFY(LoadTasks().isEmpty());
        QVERIFY(!QFile::exists(ConfigFilePath()));
    }
};

// Makes a QCoreApplication without a window system, which applicationDirPath needs to find the
// adder program.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_Settings.moc"
