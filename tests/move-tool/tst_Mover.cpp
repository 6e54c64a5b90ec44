#include "history/HistoryDatabase.h"
#include "move-tool/CommandLine.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FileMover.h"
#include "move-tool/FolderLocks.h"
#include "move-tool/InUseCheck.h"
#include "move-tool/TempName.h"
#include "move-tool/WildcardPattern.h"

#include "MoverFixture.h"
#include "MoverProgram.h"
#include "WriterRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// Holds the result of a move made inside the test process. Status starts at -1, so a Run that was
// not filled in differs from one that returned 0.
struct Run {
    int Status = -1;
    QString Out;
    QString Err;
};

// Runs the mover in this process, so it sees this process's descriptors and environment. Tests
// that need injected faults or a descriptor limit go through RunProgram() instead.
Run Move(const QString &source, const QString &pattern, const QString &target, const MoveOptions &options = {})
{
    std::ostringstream out, err;
    Run run;
    // Folder names are passed in the file system's encoding and the pattern as UTF-8, because the
    // mover works on bytes rather than on QString.
    run.Status = MoveMatchingFiles(QFile::encodeName(source).toStdString(), pattern.toStdString(),
                                   QFile::encodeName(target).toStdString(), out, err, options);
    // Reading the output as UTF-8 replaces bytes that are not valid UTF-8. Tests with such file
    // names therefore compare the raw records of RunProgram() and not this text.
    run.Out = QString::fromStdString(out.str());
    run.Err = QString::fromStdString(err.str());
    return run;
}

// Records as the mover writes them: a kind, then its fields, each ended by NUL.
QList<QByteArrayList> ParseRecords(const QByteArray &bytes)
{
    // The number of fields that follow each kind, not counting the kind itself. The bytes "moved",
    // NUL, "a.mp4", NUL, "100", NUL are one record of kind "moved" with two fields, the name and
    // the size. A new kind of record must be added here, or the parser rejects the whole output.
    static const QHash<QByteArray, int> fieldCounts{{"run", 3},           {"moved", 2}, {"would-move", 2}, {"moved-as", 3},
                                                    {"would-move-as", 3}, {"left", 2},  {"clash", 1},      {"failed", 2},
                                                    {"notice", 1},        {"done", 4}};
    // Splitting at NUL leaves one empty piece after the last NUL: "a\0b\0" gives "a", "b" and "".
    // That last piece must be empty and is dropped; anything else there means the output was cut
    // off. Empty output gives just the one empty piece and so ends as an empty list.
    QByteArrayList fields = bytes.split('\0');
    if (fields.isEmpty() || !fields.takeLast().isEmpty())
        return {}; // not ended by NUL
    QList<QByteArrayList> records;
    while (!fields.isEmpty()) {
        const QByteArray kind = fields.takeFirst();
        // An unknown kind gives -1. It and a record with too few fields discard everything parsed
        // so far, so a caller that checks the number of records fails instead of comparing half an
        // output.
        const int count = fieldCounts.value(kind, -1);
        if (count < 0 || fields.size() < count)
            return {};
        records.append(QByteArrayList{kind} + fields.mid(0, count));
        fields = fields.mid(count);
    }
    return records;
}

// Gives the bytes to hand to a system call. Calling constData() on the result inside the call's
// argument list is fine, since the temporary lives until the whole expression ends; keeping that
// pointer for a later statement would leave it dangling.
QByteArray Path(const QString &path)
{
    return QFile::encodeName(path);
}

// Files whose names may be any bytes, which QString cannot always carry.
bool WriteNamed(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    // O_EXCL makes the call fail when the name exists already, so a test that sets up the same
    // name twice notices it instead of overwriting its own file.
    const int fd = ::open(Path(folder + u'/').append(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // A short write counts as a failure. Empty content succeeds, as writing 0 bytes returns 0.
    const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Reads a file by its exact name bytes. A file that cannot be opened reads as "<missing>", which
// keeps it apart from an empty file in a comparison.
QByteArray ReadNamed(const QString &folder, const QByteArray &name)
{
    QFile file;
    const int fd = ::open(Path(folder + u'/').append(name).constData(), O_RDONLY);
    // AutoCloseHandle hands the descriptor over to the QFile, which closes it on return, so there
    // is no close() here.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {"<missing>"};
    return file.readAll();
}

// Lists the names as raw bytes, hidden ones included, so that a leftover temporary file shows up
// in a comparison. A folder that cannot be opened gives an empty list.
QByteArrayList NamesIn(const QString &folder)
{
    QByteArrayList names;
    if (DIR *dir = ::opendir(Path(folder).constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        ::closedir(dir);
    }
    // readdir() returns names in no particular order; sorting by bytes lets callers compare the
    // result with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets or clears the immutable flag: a file that not even root may remove.
bool SetImmutable(const QString &path, bool on)
{
    // The file is opened for reading because an immutable file cannot be opened for writing, and
    // this function must also be able to clear the flag again.
    const int fd = ::open(Path(path).constData(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    // The present flags are read first and only the immutable bit is changed, so the file keeps
    // its other flags. When reading them fails, nothing is set and the result is false.
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// Reads an attribute of the path itself without following a symbolic link. A missing attribute, a
// file system without attributes and a value above 4096 bytes all give an empty array.
QByteArray Attribute(const QString &path, const char *name)
{
    QByteArray value(4096, '\0');
    const ssize_t length = ::lgetxattr(Path(path).constData(), name, value.data(), size_t(value.size()));
    return length < 0 ? QByteArray() : value.left(length);
}

// An access ACL in the kernel's form: owner rw, user 65534 r, group r, mask r, others none.
QByteArray AccessAcl()
{
    QByteArray acl;
    const auto add32 = [&](quint32 v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    // An entry takes 8 bytes: tag and permissions with 2 bytes each, then a 4-byte id. With the
    // 4-byte version in front, the five entries make 4 + 5 * 8 = 44 bytes.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        add32(id);
    };
    add32(2); // version
    // The kernel accepts the entries only in this order of tags, and a named user such as 65534
    // requires the mask entry. Entries that name nobody carry the id 0xffffffff.
    entry(0x01, 6, 0xffffffff);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xffffffff);
    entry(0x10, 4, 0xffffffff);
    entry(0x20, 0, 0xffffffff);
    return acl;
}

// A writer process of the kind given (hold, reopen, mmap) writing into path.
class Writer {
public:
    // Starting the process does not wait for it. Call WaitUntilStarted() before relying on the
    // file, as the writer may not have created it yet.
    Writer(const QString &kind, const QString &path, int id) : m_id(id)
    {
        m_process.start(TestFolder() + u"/mover_writer"_qs, {kind, path, QString::number(id)});
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once, without reaching Stop(). Killing
    // the process here keeps it from writing on into folders that the next row clears.
    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The writer prints this line after its first record, so true means that the file exists and
    // holds at least one record. The call also takes the line out of the output, which Stop()
    // depends on.
    bool WaitUntilStarted() { return m_process.waitForReadyRead(30000) && m_process.readLine() == "started\n"; }
    // Ends the writer; the number of records it wrote, or -1.
    int Stop()
    {
        // terminate() sends SIGTERM, on which the writer leaves its loop after the current record,
        // closes or trims its file and prints its count. A kill would give no count.
        m_process.terminate();
        if (!m_process.waitForFinished(30000) || m_process.exitCode() != 0)
            return -1;
        bool ok = false;
        // What is left of the output must be the count alone. Had "started" not been read before,
        // the text would not be a number and the result would be -1.
        const int records = m_process.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? records : -1;
    }
    int Id() const { return m_id; }

private:
    QProcess m_process;
    int m_id;
};

// Checks that the files hold every record of the writer exactly once, each
// file a run of whole records in the order written.
QString CheckRecords(const QStringList &files, int writer, int records)
{
    // Counts how often each record number turns up across all files given, since a writer that
    // reopens its file by name may leave its records in two files.
    QList<int> seen(records, 0);
    for (const QString &file : files) {
        const QByteArray bytes = ReadBytes(file);
        // The writer appends whole records of 4096 bytes, so a file of 10000 bytes, for instance,
        // must have been cut or mixed up.
        if (bytes.size() % RecordSize != 0)
            return file + u" holds a part of a record"_qs;
        int previous = -1;
        for (qsizetype at = 0; at < bytes.size(); at += RecordSize) {
            const QByteArray record = bytes.mid(at, RecordSize);
            // Takes the number out of a head such as "writer 7 record 12|", which gives 12.
            // Damaged text may give a wrong number, but that does no harm: the number only picks
            // the record that the bytes are then compared with in full.
            const int number = record.mid(record.indexOf("record ") + 7).split('|').first().toInt();
            // The number must grow within a file, which rules out repeats and a changed order. As
            // previous starts at -1, it also rules out negative numbers, and the test against
            // records keeps the index into seen within its bounds.
            if (number <= previous || number >= records || record != QByteArray::fromStdString(WriterRecord(writer, number)))
                return file + u" holds a wrong record at "_qs + QString::number(at);
            previous = number;
            ++seen[number];
        }
    }
    // Gaps inside one file pass the loop above; here each gap must have been filled by another
    // file. A count of 0 is a lost record, a count of 2 one that was copied and then kept in both
    // places.
    for (int i = 0; i < records; ++i)
        if (seen[i] != 1)
            return u"record "_qs + QString::number(i) + u" found "_qs + QString::number(seen[i]) + u" times"_qs;
    return {};
}

// Writes a file as user "nobody", as another user of the machine would.
bool WriteAsOtherUser(const QString &path, const QByteArray &content)
{
    // Changing to user 65534 needs the rights of root; without them setpriv fails and the result
    // is false. The path is passed as the shell's $1 rather than put into the command text, so
    // blanks or quotes in it do no harm.
    QProcess writer;
    writer.start(u"setpriv"_qs, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs, u"sh"_qs, u"-c"_qs,
                                 u"cat > \"$1\""_qs, u"sh"_qs, path});
    writer.write(content);
    // cat reads until its input ends. Without closing the channel it would go on waiting and the
    // wait below would run into its 30 seconds.
    writer.closeWriteChannel();
    return writer.waitForFinished(30000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

} // namespace

class MoverTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_source, m_target;

    // The content depends on the name and the size alone. The same call for two folders therefore
    // makes identical copies, and another size under the same name makes a different file, which
    // is how tests set up copies and clashes.
    void makeFile(const QString &folder, const QString &name, qsizetype size = 100)
    {
        WriteBytes(folder + u'/' + name, ContentFor(name, size));
    }

    // Three files for the target folder: one whose name a different file has
    // there, one whose copy is there already and one that is free to go.
    void makeClashingFiles(const QString &source)
    {
        // clash.dat has 50 bytes here and the 8 bytes "precious" in the target folder, same.dat
        // has the same 70 bytes in both. A mover that keeps the rules moves two files, free.dat
        // and same.dat, and leaves clash.dat.
        makeFile(source, u"clash.dat"_qs, 50);
        makeFile(source, u"same.dat"_qs, 70);
        makeFile(source, u"free.dat"_qs, 30);
        WriteBytes(m_target + u"/clash.dat"_qs, "precious");
        makeFile(m_target, u"same.dat"_qs, 70);
    }

private slots:
    // Qt Test calls this before each test function and each of its data rows, so a row starts with
    // two empty folders whatever the one before it left.
    void init()
    {
        m_source = m_root.filePath(u"src"_qs);
        m_target = m_root.filePath(u"dst"_qs);
        // The results are not looked at, because on the first call there is nothing to remove.
        // Only the two folders are cleared; files placed directly in the root, such as the
        // histories, stay, and those are named after their row for that reason.
        QDir(m_source).removeRecursively();
        QDir(m_target).removeRecursively();
        QVERIFY(QDir().mkpath(m_source) && QDir().mkpath(m_target));
    }

    // Spells out the pattern rules by example: case does not count, the pattern must cover the
    // whole name, and dots have a few rules of their own.
    void matching_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("*.MP4 a.mp4") << QByteArray("*.MP4") << QByteArray("a.mp4") << true;
        QTest::newRow("*.MP4 A.Mp4") << QByteArray("*.MP4") << QByteArray("A.Mp4") << true;
        QTest::newRow("*.MP4 b.mp4.part") << QByteArray("*.MP4") << QByteArray("b.mp4.part") << false;
        // A leading '*' does not match a name that starts with a dot; the pattern must itself
        // start with a dot, as in the next row.
        QTest::newRow("*.MP4 .hidden.mp4") << QByteArray("*.MP4") << QByteArray(".hidden.mp4") << false;
        QTest::newRow(".*.mp4 .hidden.mp4") << QByteArray(".*.mp4") << QByteArray(".hidden.mp4") << true;
        QTest::newRow("* a.b.c") << QByteArray("*") << QByteArray("a.b.c") << true;
        // A '?' may also stand for nothing, but only where the name or the part before a dot ends:
        // "file?.txt" matches file.txt and file1.txt, while file12.txt has one character too many.
        QTest::newRow("file?.txt file.txt") << QByteArray("file?.txt") << QByteArray("file.txt") << true;
        QTest::newRow("file?.txt file1.txt") << QByteArray("file?.txt") << QByteArray("file1.txt") << true;
        QTest::newRow("file?.txt file12.txt") << QByteArray("file?.txt") << QByteArray("file12.txt") << false;
        // "*.*" also matches a name without any dot, and "*." matches just the names without one,
        // so "noext" fits both patterns and "a.b" fits only the first.
        QTest::newRow("*.* noext") << QByteArray("*.*") << QByteArray("noext") << true;
        QTest::newRow("*.* a.b") << QByteArray("*.*") << QByteArray("a.b") << true;
        QTest::newRow("*. noext") << QByteArray("*.") << QByteArray("noext") << true;
        QTest::newRow("*. a.b") << QByteArray("*.") << QByteArray("a.b") << false;
        // A '?' does not stand for a dot. It cannot stand for nothing here either, since the name
        // goes on with ".c" where the pattern wants "c".
        QTest::newRow("a?c a.c") << QByteArray("a?c") << QByteArray("a.c") << false;
        QTest::newRow("a?c abc") << QByteArray("a?c") << QByteArray("abc") << true;
        QTest::newRow("ab? ab") << QByteArray("ab?") << QByteArray("ab") << true;
        QTest::newRow("?? a") << QByteArray("??") << QByteArray("a") << true;
        QTest::newRow("plain name") << QByteArray("Report.DOCX") << QByteArray("report.docx") << true;
        QTest::newRow("plain name other") << QByteArray("report.docx") << QByteArray("report.doc") << false;
        // Ignoring case must also work beyond ASCII, where upper and lower case are sequences of
        // two bytes each.
        QTest::newRow("unicode case") << QByteArray("ÉTÉ*") << QByteArray("été.mov") << true;
        // The byte 0xff occurs in no UTF-8 text. A name that holds it must still be matched, or
        // such files could not be moved at all.
        QTest::newRow("invalid UTF-8 name") << QByteArray("*.bin") << QByteArray("a\xff.bin") << true;
    }

    void matching()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        QCOMPARE(WildcardPattern(pattern.toStdString()).Matches(name.toStdString()), matches);
    }

    void patternsWithFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("slash") << "../*.mp4";
        QTest::newRow("backslash") << "a\\*.mp4";
        QTest::newRow("empty") << "";
    }

    void patternsWithFoldersAreRefused()
    {
        // The file a.mp4 would fit the slash and backslash rows if the folder part were ignored.
        // Its staying in place shows that the pattern was refused and not trimmed.
        QFETCH(QString, pattern);
        makeFile(m_source, u"a.mp4"_qs);
        const Run run = Move(m_source, pattern, m_target);
        QCOMPARE(run.Status, int(MoverBadArguments));
        QVERIFY(run.Err.contains(u"pattern"_qs));
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.mp4"_qs});
    }

    void movesMatchingFilesOnly()
    {
        for (const QString &name : {u"a.mp4"_qs, u"B.MP4"_qs, u"c.mp4.part"_qs, u".h.mp4"_qs, u"d.txt"_qs})
            makeFile(m_source, name);
        const Run run = Move(m_source, u"*.mp4"_qs, m_target);
        QCOMPARE(run.Status, int(MoverAllMoved));
        QCOMPARE(run.Out, u"2 file(s) moved.\n"_qs);
        // The names sort by character code, so the capital B comes before the small a.
        QCOMPARE(VisibleNames(m_target), (QStringList{u"B.MP4"_qs, u"a.mp4"_qs}));
        QCOMPARE(ReadBytes(m_target + u"/a.mp4"_qs), ContentFor(u"a.mp4"_qs, 100));
        QCOMPARE(AllNames(m_source), (QStringList{u".h.mp4"_qs, u"c.mp4.part"_qs, u"d.txt"_qs}));
        // A pattern that matches nothing is a success and not an error; a task that finds no new
        // files must not be reported as failed.
        QCOMPARE(Move(m_source, u"*.none"_qs, m_target).Status, int(MoverAllMoved));
    }

    // Same file system and, where the machine has one, across file systems.
    void clashes_data()
    {
        QTest::addColumn<bool>("across");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void clashes()
    {
        QFETCH(bool, across);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        makeClashingFiles(source);

        const Run run = Move(source, u"*.dat"_qs, m_target);
        // One clash is enough for the status MoverSomeFailed, yet the other files still move. The
        // count of 2 covers free.dat and same.dat, whose copy in the target folder completes its
        // move by removing the source.
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QVERIFY2(run.Err.contains(u"'clash.dat' not moved"_qs), qPrintable(run.Err));
        QCOMPARE(run.Out, u"2 file(s) moved.\n"_qs);
        QCOMPARE(ReadBytes(m_target + u"/clash.dat"_qs), QByteArray("precious"));
        QCOMPARE(ReadBytes(source + u"/clash.dat"_qs), ContentFor(u"clash.dat"_qs, 50));
        QCOMPARE(VisibleNames(source), QStringList{u"clash.dat"_qs});
        QCOMPARE(ReadBytes(m_target + u"/free.dat"_qs), ContentFor(u"free.dat"_qs, 30));
        // AllNames() lists hidden files too, so this also shows that no temporary file of the copy
        // was left behind.
        QCOMPARE(AllNames(m_target), (QStringList{u"clash.dat"_qs, u"free.dat"_qs, u"same.dat"_qs}));
    }

    // A copy of a file in the target folder completes its move only when the
    // file's owner put it there: another user, in a folder anyone may write,
    // could plant a copy and take it away once the only other one is gone. The
    // file stays and clashes, or arrives under a numbered name beside it.
    void anotherUsersCopyCompletesNoMove_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("keepBoth");
        for (const bool across : {false, true}) {
            const char *where = across ? "across file systems" : "one file system";
            QTest::addRow("%s", where) << across << false;
            QTest::addRow("%s, keep both", where) << across << true;
        }
    }

    void anotherUsersCopyCompletesNoMove()
    {
        QFETCH(bool, across);
        QFETCH(bool, keepBoth);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        // The temporary root is open to its owner alone, so 0711 is needed for the other user to
        // pass through it. 01777 lets anyone create files in the target folder while the sticky
        // bit limits who may remove them, as in /tmp.
        QVERIFY(::chmod(Path(m_root.path()).constData(), 0711) == 0 && ::chmod(Path(m_target).constData(), 01777) == 0);
        // The empty file is the hardest case: its content equals that of any other empty file, so
        // the owner alone can tell that this is not the user's own copy. QMap keeps its keys
        // sorted, which lets files.keys() be compared with a folder listing.
        const QMap<QString, QByteArray> files{{u"clip.dat"_qs, ContentFor(u"clip.dat"_qs, 70)}, {u"empty.dat"_qs, {}}};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            WriteBytes(source + u'/' + it.key(), it.value());
            QVERIFY(WriteAsOtherUser(m_target + u'/' + it.key(), it.value()));
        }
        MoveOptions options;
        options.KeepBoth = keepBoth;
        const Run run = Move(source, u"*.dat"_qs, m_target, options);
        if (keepBoth) {
            QCOMPARE(run.Status, int(MoverAllMoved));
            QCOMPARE(VisibleNames(source), QStringList());
            // "clip (2).dat" comes before "clip.dat" because a blank sorts before a dot.
            QCOMPARE(AllNames(m_target),
                     (QStringList{u"clip (2).dat"_qs, u"clip.dat"_qs, u"empty (2).dat"_qs, u"empty.dat"_qs}));
            QCOMPARE(ReadBytes(m_target + u"/clip (2).dat"_qs), files[u"clip.dat"_qs]);
        } else {
            QCOMPARE(run.Status, int(MoverSomeFailed));
            QVERIFY2(run.Err.contains(u"'clip.dat' not moved"_qs) && run.Err.contains(u"'empty.dat' not moved"_qs),
                     qPrintable(run.Err));
            // The sources must still be there: had the other user's copies been accepted, both
            // would have been removed.
            QCOMPARE(VisibleNames(source), files.keys());
            QCOMPARE(ReadBytes(source + u"/clip.dat"_qs), files[u"clip.dat"_qs]);
        }
    }

    // Another user may lock any folder it can read; that holds no task up. A
    // mover of this user that holds a folder past the wait gives the run up,
    // says who holds it, and the history records the run as one that moved
    // nothing, for that reason.
    void foldersHeldByOthers_data()
    {
        QTest::addColumn<bool>("heldSource");
        QTest::newRow("source") << true;
        QTest::newRow("target") << false;
    }

    void foldersHeldByOthers()
    {
        QFETCH(bool, heldSource);
        const QString held = heldSource ? m_source : m_target;
        // Locking takes no more than a descriptor opened for reading, so these modes, which let
        // the other user reach and read the folder, are enough to let it hold the lock.
        QVERIFY(::chmod(Path(m_root.path()).constData(), 0711) == 0 && ::chmod(Path(held).constData(), 0755) == 0);
        makeFile(m_source, u"a.dat"_qs);
        QProcess otherUser;
        // With --no-fork, flock turns into the shell and the shell into sleep, so one process
        // holds the lock and killing it frees the folder. "held" is printed after the lock was
        // taken, so reading that line is the signal to start the mover.
        otherUser.start(u"setpriv"_qs, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs, u"flock"_qs,
                                        u"--no-fork"_qs, held, u"sh"_qs, u"-c"_qs, u"echo held; exec sleep 600"_qs});
        QVERIFY(otherUser.waitForReadyRead(30000) && otherUser.readLine() == "held\n");
        QProcess mover;
        mover.start(MoverProgram(), {u"--wait"_qs, u"0"_qs, m_source, u"*.dat"_qs, m_target});
        // The result is kept and checked after the lock holder has been ended, so that process is
        // gone whether or not the check passes.
        const bool ended = mover.waitForFinished(30000);
        otherUser.kill();
        otherUser.waitForFinished();
        QVERIFY2(ended, "the mover waits for another user's lock");
        QCOMPARE(mover.exitCode(), int(MoverAllMoved));
        QCOMPARE(VisibleNames(m_target), QStringList{u"a.dat"_qs});

        // A mover of this user, here the test itself, holds both folders.
        makeFile(m_source, u"b.dat"_qs);
        const int source = ::open(Path(m_source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int target = ::open(Path(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat sourceStat {
        }, targetStat{};
        QVERIFY(::fstat(source, &sourceStat) == 0 && ::fstat(target, &targetStat) == 0);
        {
            // The braces bound the life of the locks: they are let go at the end of the block,
            // before the last run, which must succeed. The 0 means that the test does not wait for
            // them either.
            const FolderLocks locks(source, sourceStat, target, targetStat, 0);
            QVERIFY(!locks.Busy() && locks.BothHeld());
            // The row's name is part of the file name because the root is not cleared between
            // rows; otherwise the second row would find the events of the first.
            const QString history = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()) + u"-held.sqlite"_qs);
            const ProgramRun run = RunProgram(
                {u"--wait"_qs, u"0"_qs, u"--history"_qs, history, m_source, u"*.dat"_qs, m_target});
            QCOMPARE(run.Status, int(MoverBadArguments));
            // Both folders are held, so the mover gives up at the one it asks for first, which is
            // the one with the lower inode number. With inode 120 for the source and 115 for the
            // target it names the target, even though the source comes first on the command line.
            const QString waitedFor = sourceStat.st_ino < targetStat.st_ino ? m_source : m_target;
            // The holder is the test itself, so the message carries this process's id and its
            // program name; renaming the test program changes the expected text.
            const QString reason = u"gave up waiting for folder '"_qs + waitedFor + u"', held by process "_qs +
                                   QString::number(::getpid()) + u" (test_mover), after 0 s"_qs;
            QCOMPARE(run.Err, u"tovrane-move: "_qs + reason + u'\n');
            QCOMPARE(VisibleNames(m_source), QStringList{u"b.dat"_qs});
            std::string problem;
            const auto db = HistoryDatabase::Open(QFile::encodeName(history).toStdString(), problem);
            QVERIFY2(db, problem.c_str());
            HistoryStatement failed(db->Handle(),
                                    "SELECT runs.state, events.reason FROM runs JOIN events ON events.run = runs.id "
                                    "WHERE events.outcome = 6");
            // No row means that the run left no such event, which is itself a failure: a run given
            // up before any file was looked at must still appear in the history.
            QVERIFY(failed.Step());
            QCOMPARE(failed.Integer(0), qint64(RunState::Failed));
            QCOMPARE(QString::fromStdString(std::string(failed.Bytes(1))), reason);
        }
        ::close(source);
        ::close(target);
        // Let go, the folders are the next run's.
        QCOMPARE(RunProgram({u"--wait"_qs, u"0"_qs, m_source, u"*.dat"_qs, m_target}).Status, int(MoverAllMoved));
        QCOMPARE(VisibleNames(m_target), (QStringList{u"a.dat"_qs, u"b.dat"_qs}));
    }

    void badFolders_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing target") << "src"
                                        << "nowhere"
                                        << "target folder";
        // The path names the file that the test itself creates in the source folder, so it exists
        // but is not a folder.
        QTest::newRow("target is a file") << "src"
                                          << "src/a.x"
                                          << "target folder";
        QTest::newRow("missing source") << "nowhere"
                                        << "dst"
                                        << "source folder";
        // The two texts differ but lead to one folder, so comparing the paths as text would miss
        // it. Moving a folder onto itself would find a copy of each file "already there".
        QTest::newRow("same folder") << "src"
                                     << "src/../src"
                                     << "same folder";
    }

    void badFolders()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, message);
        makeFile(m_source, u"a.x"_qs);
        const Run run = Move(m_root.filePath(source), u"*"_qs, m_root.filePath(target));
        QCOMPARE(run.Status, int(MoverBadArguments));
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.x"_qs});
        // The target folder is checked in rows that name another target as well; it must stay
        // empty in all of them.
        QVERIFY(AllNames(m_target).isEmpty());
    }

    void foldersAndSpecialFilesStayLinksMoveAsLinks_data() { clashes_data(); }

    void foldersAndSpecialFilesStayLinksMoveAsLinks()
    {
        QFETCH(bool, across);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        QVERIFY(QDir(source).mkdir(u"folder.x"_qs));
        // Opening a FIFO for reading waits until a writer comes, so a mover that tried to copy
        // this one would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(source + u"/fifo.x"_qs).constData(), 0600), 0);
        // The link leads nowhere, so it can be moved only as a link; following it would fail.
        QVERIFY(QFile::link(u"/nonexistent/target"_qs, source + u"/link.x"_qs));
        const Run run = Move(source, u"*.x"_qs, m_target);
        QCOMPARE(run.Status, int(MoverAllMoved));
        // The folder and the FIFO fit the pattern but are neither counted nor reported as
        // failures, which is why the status above is MoverAllMoved.
        QCOMPARE(run.Out, u"1 file(s) moved.\n"_qs);
        QCOMPARE(AllNames(source), (QStringList{u"fifo.x"_qs, u"folder.x"_qs}));
        QCOMPARE(QFileInfo(m_target + u"/link.x"_qs).symLinkTarget(), u"/nonexistent/target"_qs);
    }

    void acrossFileSystemsKeepsContentTimesAndMode()
    {
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QString name = u"movie.mov"_qs;
        // The size, 3 * 1048576 + 17 = 3145745 bytes, is no multiple of a usual buffer or block
        // size, so the copy has to handle a short last piece.
        makeFile(source, name, 3 * 1024 * 1024 + 17);
        makeFile(source, u"empty.mov"_qs, 0);
        const QByteArray path = QFile::encodeName(source + u'/' + name);
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        // The first entry is the access time and the second the modification time. Only the second
        // is compared later, down to the nanosecond, since reading the source may itself change
        // its access time.
        const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

        const Run run = Move(source, u"*.MOV"_qs, m_target);
        QCOMPARE(run.Status, int(MoverAllMoved));
        struct stat moved {};
        QCOMPARE(::stat(QFile::encodeName(m_target + u'/' + name).constData(), &moved), 0);
        QCOMPARE(moved.st_mode & 07777, mode_t(0640));
        QCOMPARE(moved.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(moved.st_mtim.tv_nsec, times[1].tv_nsec);
        QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 3 * 1024 * 1024 + 17));
        QVERIFY(QFileInfo::exists(m_target + u"/empty.mov"_qs));
        QVERIFY(AllNames(source).isEmpty());
        QCOMPARE(AllNames(m_target).size(), 2);
    }

    // A program that opens the source for writing while it is copied breaks
    // the mover's lease: the copy is given up and the file left for later.
    void sourceOpenedForWritingDuringCopyStays()
    {
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QString sourceFile = source + u"/big.bin"_qs;
        // 256 MiB keep the copy going long enough for the loop below to catch it at work.
        makeFile(source, u"big.bin"_qs, qsizetype{256} * 1024 * 1024);
        std::atomic<bool> done{false};
        Run run;
        std::thread mover([&] {
            // The main thread reads run only after join(), so run needs no lock; done is the one
            // variable shared while both threads are running, and it is atomic.
            run = Move(source, u"big.bin"_qs, m_target);
            done = true;
        });
        // As soon as the copy has begun (the mover, in this process, has a
        // file of the target folder open), append to the source.
        const QByteArray copyPrefix = Path(m_target) + '/';
        // Looks through this process's open descriptors for one inside the target folder. The
        // slash at the end of copyPrefix keeps the descriptor of the folder itself from counting
        // as a copy. A descriptor closed between the listing and readlink() gives a negative
        // length and is passed over.
        const auto copying = [&] {
            for (const QString &fd : QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::System)) {
                char link[4096];
                const ssize_t length = ::readlink(Path(u"/proc/self/fd/"_qs + fd).constData(), link, sizeof link);
                if (length > 0 && QByteArray(link, length).startsWith(copyPrefix))
                    return true;
            }
            return false;
        };
        bool changed = false;
        while (!done && !changed) {
            if (copying()) {
                // While another holder has a lease on the file, an open for writing waits until
                // that lease is given up or the kernel's time for it runs out, so the append lands
                // after the mover was told. The file closes at the end of this block.
                QFile file(sourceFile);
                QVERIFY(file.open(QIODevice::Append));
                file.write("appended");
                changed = true;
            }
        }
        mover.join();
        if (!changed)
            QSKIP("the copy finished before the test could change the source");
        // A file in use is not a failure; it is named in the normal output and the status stays
        // MoverAllMoved.
        QCOMPARE(run.Status, int(MoverAllMoved));
        QVERIFY2(run.Out.contains(u"'big.bin' is in use; tried again next time"_qs), qPrintable(run.Out));
        QVERIFY(AllNames(m_target).isEmpty());
        // The source has its 268435456 bytes and the 8 of "appended", so nothing was cut or
        // removed, and the target folder above holds no part of the copy.
        QCOMPARE(QFileInfo(sourceFile).size(), 256 * 1024 * 1024 + 8);
    }

    // A lease is known unbroken without asking the kernel while no break has
    // been signalled since it was taken; a writer's open breaks it, and that
    // is told at once.
    void writerBreaksTheLease()
    {
        const QByteArray path = Path(m_source + u"/leased.dat"_qs);
        WriteBytes(QString::fromUtf8(path), "data");
        const FileDescriptor reader(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        QVERIFY(reader.Valid());
        const InUse::BreakCount takenAt = InUse::BreaksSoFar();
        QCOMPARE(InUse::TakeReadLease(reader.Get()), InUse::Lease::Held);
        QVERIFY(!InUse::LeaseBroken(reader.Get(), takenAt));
        // A writer that will not wait for the lease to go breaks it all the same.
        QCOMPARE(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        QVERIFY(InUse::LeaseBroken(reader.Get(), takenAt));
    }

    // Only the mover's own leftovers go; a user's file with a name like them stays.
    void staleTemporaryFilesAreRemoved()
    {
        // The name comes from the mover's own function, so the test follows when the form of these
        // names changes.
        const QString leftover = QString::fromStdString(MakeTempName(0x1234abcd));
        WriteBytes(m_target + u'/' + leftover, "half a copy");
        // The names are listed in sorted order, because the list with a.x appended is compared
        // with the sorted listing of the folder below.
        const QStringList kept{u".other-hidden"_qs, u".tovrane-move-0123456789abcdef.tmp"_qs,
                               u".tovrane-move-my-notes.tmp"_qs};
        for (const QString &name : kept)
            WriteBytes(m_target + u'/' + name, "kept");
        makeFile(m_source, u"a.x"_qs);
        QCOMPARE(Move(m_source, u"*"_qs, m_target).Status, int(MoverAllMoved));
        QCOMPARE(AllNames(m_target), kept + QStringList{u"a.x"_qs});
        // A user's look-alike in the source folder is a file like any other.
        WriteBytes(m_source + u"/.tovrane-move-my-notes.tmp"_qs, "mine");
        // The pattern starts with a dot since hidden files match no other kind, and the target is
        // the parent of the source folder.
        QCOMPARE(Move(m_source, u".*.tmp"_qs, m_root.path()).Status, int(MoverAllMoved));
        QCOMPARE(ReadBytes(m_root.filePath(u".tovrane-move-my-notes.tmp"_qs)), QByteArray("mine"));
    }

    // A flush that fails must publish nothing of its batch and remove no
    // source: one file is flushed alone (fsync), several together (syncfs).
    // A flush that fails after a batch was published (batches of one file,
    // with 16 open files) takes that batch back too: its names may not be on disk.
    void flushFailurePublishesNothing_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<int>("takenBack");
        QTest::newRow("one file") << 1 << u"MOVER_FAULT_SYNC=1"_qs << 0 << 0;
        QTest::newRow("a batch") << 3 << u"MOVER_FAULT_SYNC=1"_qs << 0 << 0;
        // Three files in batches of one, with the flushes failing from the second on: the first
        // file gets published, then the next flush fails. So takenBack is 1: one file is reported
        // for the folder, the other 3 - 1 = 2 for their own data, and the count of moved files is
        // 0.
        QTest::newRow("after a published batch") << 3 << u"MOVER_FAULT_SYNC_FROM=2"_qs << 16 << 1;
    }

    void flushFailurePublishesNothing()
    {
        QFETCH(int, files);
        QFETCH(QString, fault);
        QFETCH(int, fileLimit);
        QFETCH(int, takenBack);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        for (int i = 0; i < files; ++i)
            makeFile(source, u"f"_qs + QString::number(i) + u".dat"_qs, 5000);
        const ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target}, {fault}, fileLimit);
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QCOMPARE(run.Out, QByteArray("0 file(s) moved.\n"));
        QCOMPARE(run.Err.count(u"not moved: cannot write it to the target folder's disk: Input/output error"_qs),
                 files - takenBack);
        QCOMPARE(run.Err.count(u"not moved: cannot write the target folder to its disk: Input/output error"_qs), takenBack);
        // Hidden names count as well, so neither a published file nor a temporary one may remain.
        QVERIFY2(AllNames(m_target).isEmpty(), qPrintable(AllNames(m_target).join(u' ')));
        for (int i = 0; i < files; ++i) {
            const QString name = u"f"_qs + QString::number(i) + u".dat"_qs;
            QCOMPARE(ReadBytes(source + u'/' + name), ContentFor(name, 5000));
        }
    }

    // A history entry that a file moved is committed only once the folder
    // entries of its move are on disk, within one file system as across.
    void movedEntriesWaitForTheFolders_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("foldersFlush");
        QTest::newRow("one file system") << false << true;
        QTest::newRow("one file system, folder flush fails") << false << false;
        QTest::newRow("across, folder flush fails") << true << false;
    }

    void movedEntriesWaitForTheFolders()
    {
        QFETCH(bool, across);
        QFETCH(bool, foldersFlush);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        for (int i = 0; i < 3; ++i)
            makeFile(source, u"f"_qs + QString::number(i) + u".dat"_qs);
        // Named after the row, as the root keeps the histories of earlier rows and the count below
        // would include their events.
        const QString history = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".sqlite"_qs);
        const QStringList faults = foldersFlush ? QStringList{} : QStringList{u"MOVER_FAULT_SYNC_FOLDERS=1"_qs};
        const ProgramRun run = RunProgram({u"--history"_qs, history, source, u"*.dat"_qs, m_target}, faults);
        QCOMPARE(run.Status, int(foldersFlush ? MoverAllMoved : MoverSomeFailed));
        // A failing flush must be reported and a good one must print nothing, so the error text is
        // empty exactly when the folders could be flushed.
        QVERIFY2(foldersFlush == run.Err.isEmpty(), qPrintable(run.Err));

        std::string problem;
        const auto db = HistoryDatabase::Open(QFile::encodeName(history).toStdString(), problem);
        QVERIFY2(db, problem.c_str());
        HistoryStatement moved(db->Handle(), "SELECT count(*) FROM events WHERE outcome = 0");
        QVERIFY(moved.Step());
        // With a failed flush none of the three entries may be there: after a power cut the
        // history would otherwise claim moves that the disk does not show.
        QCOMPARE(moved.Integer(0), foldersFlush ? 3 : 0);
    }

    // What travels with a file, and files that cannot leave their folder.
    void sourceFileCases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("across");
        QTest::addColumn<QStringList>("faults");
        // moves and message are independent: a file may move and still cause a message, as in the
        // row for a target without extended attributes, where the run succeeds with a notice.
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("message");
        const QStringList none;
        QTest::newRow("sparse file") << "sparse" << true << none << true << "";
        QTest::newRow("extended attribute and ACL") << "attributes" << true << none << true << "";
        QTest::newRow("target without extended attributes")
            << "attributes" << true << QStringList{u"MOVER_FAULT_NO_XATTRS=1"_qs} << true
            << "the target folder cannot hold extended attributes or ACLs";
        // Source and target are two names of one file here, so the move has nothing to copy and is
        // completed by removing the source name.
        QTest::newRow("hard link of the target file") << "hard link" << false << none << true << "";
        QTest::newRow("immutable, one file system")
            << "immutable" << false << none << false << "cannot be removed from the source folder";
        QTest::newRow("immutable, across") << "immutable" << true << none << false
                                           << "cannot be removed from the source folder";
        // "source" stands in for the folder's path, which is not known before the test picks the
        // folder; the test puts the real path in its place.
        QTest::newRow("removal fails after the copy")
            << "unremovable" << true << QStringList{u"MOVER_FAULT_UNLINK_IN=source"_qs} << false
            << "cannot be removed from the source folder: Operation not permitted";
        QTest::newRow("link and unlink") << "plain" << false << QStringList{u"MOVER_FAULT_NO_RENAME_FLAG=1"_qs} << true << "";
        QTest::newRow("link and unlink, unlink fails")
            << "unremovable" << false << QStringList{u"MOVER_FAULT_NO_RENAME_FLAG=1"_qs, u"MOVER_FAULT_UNLINK_IN=source"_qs}
            << false << "cannot be removed from the source folder: Operation not permitted";
    }

    void sourceFileCases()
    {
        QFETCH(QString, kind);
        QFETCH(bool, across);
        QFETCH(QStringList, faults);
        QFETCH(bool, moves);
        QFETCH(QString, message);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        // Has to come after FOLDER_TO_MOVE_FROM, which decides the path. Faults without "=source"
        // pass through unchanged.
        for (QString &fault : faults)
            fault.replace(u"=source"_qs, u'=' + source);
        const QString from = source + u"/f.dat"_qs, to = m_target + u"/f.dat"_qs;
        constexpr qsizetype sparseSize = qsizetype(64) << 20, dataAt = qsizetype(32) << 20;
        QByteArray expected = ContentFor(u"f.dat"_qs, 5000);
        if (kind == u"sparse") {
            // 64 MiB holding 1 MiB of data in the middle and a few bytes at the end.
            QFile file(from);
            // resize() makes the file 64 MiB long without writing anything, so the parts not
            // written below remain holes that read as zeros.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(sparseSize) && file.seek(dataAt));
            file.write(ContentFor(u"data"_qs, 1 << 20));
            QVERIFY(file.seek(sparseSize - 3));
            file.write("end");
            file.close();
            // The expected content is built in memory with the holes as zeros, so it checks what a
            // reader sees; the block count further down checks that the holes are still holes.
            expected = QByteArray(sparseSize, '\0');
            expected.replace(dataAt, 1 << 20, ContentFor(u"data"_qs, 1 << 20));
            expected.replace(sparseSize - 3, 3, "end");
        } else {
            WriteBytes(from, expected);
        }
        if (kind == u"attributes") {
            const QByteArray acl = AccessAcl();
            if (::setxattr(Path(from).constData(), "user.origin", "camera 2", 8, 0) != 0 ||
                ::setxattr(Path(from).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
                QSKIP("the source file system holds no extended attributes or ACLs");
        }
        if (kind == u"hard link")
            QCOMPARE(::link(Path(from).constData(), Path(to).constData()), 0);
        if (kind == u"immutable" && !SetImmutable(from, true))
            QSKIP("the file system or the user cannot make files immutable");
        // The list is read back from the source instead of using the one set above, so that the
        // comparison is between what the kernel reports for both files. In the other rows it is
        // usually empty and not used.
        const QByteArray acl = Attribute(from, "system.posix_acl_access");

        ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        // Cleared before the first check, because a failed check returns at once and would leave a
        // file that init() cannot remove.
        if (kind == u"immutable")
            QVERIFY(SetImmutable(from, false));
        QCOMPARE(run.Status, int(message.isEmpty() || moves ? MoverAllMoved : MoverSomeFailed));
        // An empty message is contained in any text, so rows without one check nothing here.
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(run.Out, moves ? QByteArray("1 file(s) moved.\n") : QByteArray("0 file(s) moved.\n"));
        QCOMPARE(QFileInfo::exists(from), !moves);
        QCOMPARE(ReadBytes(moves ? to : from), expected);
        // When the source cannot be removed, a copy that was already made must be taken back;
        // otherwise the next run would meet the file in both folders.
        QCOMPARE(AllNames(m_target), moves ? QStringList{u"f.dat"_qs} : QStringList());
        if (kind == u"sparse") {
            struct stat moved {};
            QCOMPARE(::stat(Path(to).constData(), &moved), 0);
            // st_blocks counts units of 512 bytes. The data comes to a little over 1 MiB, so 4 MiB
            // leaves room for the file system's own block sizes, while a copy with its holes
            // filled in would take 64 MiB.
            QVERIFY2(moved.st_blocks * 512 < 4 << 20, qPrintable(QString::number(moved.st_blocks * 512)));
        }
        // With a fault given, the target refuses the attributes, so there is nothing to compare in
        // that row.
        if (kind == u"attributes" && faults.isEmpty()) {
            QCOMPARE(Attribute(to, "user.origin"), QByteArray("camera 2"));
            QCOMPARE(Attribute(to, "system.posix_acl_access"), acl);
        }
        if (kind == u"hard link") // nothing left for the next run either
            QCOMPARE(RunProgram({source, u"*.dat"_qs, m_target}).Out, QByteArray("0 file(s) moved.\n"));
    }

    // A target without file locks (some network shares), and a process that
    // may open few files: every file moves in one run, and no temporary file
    // stays. Where even the lock files cannot be locked, the run says so.
    void unusualLimits_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<QString>("told");
        const QString home = m_root.filePath(u"home-without-locks"_qs);
        QVERIFY(QDir().mkpath(home));
        QTest::newRow("no file locks")
            << QStringList{u"MOVER_FAULT_NO_LOCKS=1"_qs, u"MOVER_FAULT_NO_SESSION="_qs + m_root.filePath(u"tmp"_qs),
                           u"MOVER_FAULT_HOME="_qs + home}
            << 0
            << u"tovrane-move: the lock folder '"_qs + home +
                   u"/.cache/tovrane/runtime' has no file locks: the folders are not locked against other movers\n"_qs;
        QTest::newRow("16 open files") << QStringList() << 16 << QString();
    }

    void unusualLimits()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, fileLimit);
        QFETCH(QString, told);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        for (int i = 0; i < 100; ++i)
            makeFile(source, u"f"_qs + QString::number(i) + u".dat"_qs, 1000);
        const ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target}, faults, fileLimit);
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err.left(2000)));
        QCOMPARE(run.Out, QByteArray("100 file(s) moved.\n"));
        QCOMPARE(run.Err, told);
        QCOMPARE(AllNames(m_target).size(), 100);
        QVERIFY(AllNames(source).isEmpty());
    }

    // Records name every file exactly, whatever bytes its name holds; the
    // lines for people cannot be forged by a name either.
    void recordsHoldAnyName()
    {
        // The name holds line breaks and text that looks like the mover's own messages. Printed as
        // it is, it would add a line claiming that another file was moved.
        const QByteArray clash = "z\nfake.mp4' moved\ntovrane-move: 'fine.mp4";
        const QList<QByteArray> names{"tab\there.mp4", "\x01\xff.mp4", "back\\slash.mp4", clash};
        for (const QByteArray &name : names) {
            const int fd = ::open(Path(m_source + u'/').append(name).constData(), O_WRONLY | O_CREAT, 0644);
            // Each file holds its own name, so its size equals the length of the name; the check
            // of the "moved" records uses this.
            QVERIFY(fd >= 0 && ::write(fd, name.constData(), size_t(name.size())) == name.size());
            ::close(fd);
        }
        WriteBytes(m_target + u'/' + QFile::decodeName(clash), "other");
        Writer writer(u"hold"_qs, m_source + u"/busy.mp4"_qs, 1);
        QVERIFY(writer.WaitUntilStarted());

        // "--records 1" sends the records to descriptor 1, the standard output, where run.Out
        // collects them.
        const ProgramRun run = RunProgram({u"--records"_qs, u"1"_qs, m_source, u"*.mp4"_qs, m_target});
        QCOMPARE(run.Status, int(MoverSomeFailed));
        const QList<QByteArrayList> records = ParseRecords(run.Out);
        // Seven records: "run", one for each of the five files (four names and busy.mp4) and
        // "done".
        QVERIFY2(records.size() == 7, run.Out.toPercentEncoding().constData());
        QCOMPARE(records.first(), (QByteArrayList{"run", Path(m_source), "*.mp4", Path(m_target)}));
        QSet<QByteArray> moved;
        // The files come in no fixed order, so each record is checked by its kind and the moved
        // names are gathered in a set.
        for (const QByteArrayList &record : records.mid(1, 5)) {
            if (record[0] == "moved") {
                moved.insert(record[1]);
                QCOMPARE(record[2], QByteArray::number(record[1].size()));
            } else if (record[0] == "clash") {
                QCOMPARE(record[1], clash);
            } else {
                QCOMPARE(record, (QByteArrayList{"left", "busy.mp4", "in-use"}));
            }
        }
        // The clashing name is the last of the list and is left out, as it stays in the source
        // folder.
        QCOMPARE(moved, QSet<QByteArray>(names.begin(), names.end() - 1));
        QCOMPARE(records.last(), (QByteArrayList{"done", "3", "1", "1", "0"}));
        // The line for people keeps the name on one line.
        QCOMPARE(run.Err, u"tovrane-move: 'z\\x0afake.mp4' moved\\x0atovrane-move: 'fine.mp4' not moved: a different "
                          "file of that name is in the target folder\n"_qs);
        QVERIFY(writer.Stop() > 0);
        for (const QByteArray &name : names) // names that are not UTF-8 are beyond QDir's cleaning
            ::unlink(Path(m_target + u'/').append(name).constData());
    }

    // A dry run decides every file as a run does and touches nothing: what
    // it says would move is what the run then moves, and the files it says
    // stay (a clash, one a writer holds open, one changed too recently) stay.
    void dryRunForetellsTheRun_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<QString>("minAge");
        QTest::addColumn<QByteArrayList>("expected"); // the dry run's records between run and done, by name
        // Sorted by name, like the records the test compares them with. same.dat counts as a move,
        // since its copy in the target folder completes it.
        const QByteArrayList decided{"left|busy.dat|in-use", "clash|clash.dat", "would-move|free.dat|30",
                                     "would-move|same.dat|70"};
        // Changed too recently comes first: an old enough file is then looked at for writers and clashes.
        const QByteArrayList young{"left|busy.dat|too-new", "left|clash.dat|too-new", "left|free.dat|too-new",
                                   "left|same.dat|too-new"};
        for (const bool across : {false, true}) {
            const char *where = across ? "across file systems" : "one file system";
            QTest::addRow("%s", where) << across << u"0"_qs << decided;
            // The files were made moments ago, so with a minimum age of an hour they are all too
            // new, the clashing one and the one being written included.
            QTest::addRow("too new, %s", where) << across << u"3600"_qs << young;
        }
    }

    void dryRunForetellsTheRun()
    {
        QFETCH(bool, across);
        QFETCH(QString, minAge);
        QFETCH(QByteArrayList, expected);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        makeClashingFiles(source);
        Writer writer(u"hold"_qs, source + u"/busy.dat"_qs, 3);
        QVERIFY(writer.WaitUntilStarted());
        // Takes a picture of a folder. The content of busy.dat is left out because its writer goes
        // on appending while the test runs, but its name is still compared.
        const auto contents = [](const QString &folder) {
            QMap<QString, QByteArray> files;
            for (const QString &name : AllNames(folder))
                files.insert(name, name == u"busy.dat"_qs ? QByteArray() : ReadBytes(folder + u'/' + name));
            return files;
        };
        const QMap<QString, QByteArray> sourceBefore = contents(source), targetBefore = contents(m_target);

        const QStringList arguments{u"--min-age"_qs, minAge, u"--records"_qs, u"1"_qs, source, u"*.dat"_qs, m_target};
        const ProgramRun dry = RunProgram(QStringList{u"--dry-run"_qs} + arguments);
        QCOMPARE(contents(source), sourceBefore);
        QCOMPARE(contents(m_target), targetBefore);
        // The records of the files, by name, each as its fields joined by '|'; "moved" reads "would-move".
        const auto fileRecords = [](const QList<QByteArrayList> &records) {
            QByteArrayList files;
            // Leaves out the first and the last record, "run" and "done". Turning "moved" into
            // "would-move" lets one expected list serve the dry run and the real one.
            for (QByteArrayList record : records.mid(1, records.size() - 2)) {
                if (record[0] == "moved")
                    record[0] = "would-move";
                files.append(record.join('|'));
            }
            // Sorts by the second field, the name, so "clash|clash.dat" comes before
            // "would-move|free.dat|30" whatever order the mover took the files in.
            std::sort(files.begin(), files.end(),
                      [](const QByteArray &a, const QByteArray &b) { return a.split('|')[1] < b.split('|')[1]; });
            return files;
        };
        const QList<QByteArrayList> dryRecords = ParseRecords(dry.Out);
        QVERIFY2(dryRecords.size() == expected.size() + 2, dry.Out.toPercentEncoding().constData());
        QCOMPARE(fileRecords(dryRecords), expected);

        // The same arguments without --dry-run, and with the writer still holding its file, so
        // both runs decide on the same state.
        const ProgramRun real = RunProgram(arguments);
        QCOMPARE(real.Status, dry.Status);
        const QList<QByteArrayList> realRecords = ParseRecords(real.Out);
        QCOMPARE(realRecords.last(), dryRecords.last()); // the same counts
        QCOMPARE(fileRecords(realRecords), expected);
        QVERIFY(writer.Stop() > 0);
    }

    // The lines for people: one for every file, and the count of those that would move.
    void dryRunLines()
    {
        makeFile(m_source, u"free.dat"_qs, 30);
        makeFile(m_source, u"clash.dat"_qs, 50);
        WriteBytes(m_target + u"/clash.dat"_qs, "precious");
        const ProgramRun run = RunProgram({u"--dry-run"_qs, m_source, u"*.dat"_qs, m_target});
        QCOMPARE(run.Status, int(MoverSomeFailed));
        // Files that would move are named in the normal output and those that would stay in the
        // error output, so the two can be read apart.
        QCOMPARE(run.Out, QByteArray("tovrane-move: 'free.dat' would be moved\n1 file(s) would be moved.\n"));
        QCOMPARE(run.Err, u"tovrane-move: 'clash.dat' would stay: a different file of that name is in the target "
                          "folder\n"_qs);
        QCOMPARE(VisibleNames(m_source), (QStringList{u"clash.dat"_qs, u"free.dat"_qs}));
        QCOMPARE(VisibleNames(m_target), QStringList{u"clash.dat"_qs});
    }

    // Keeping both: a file whose name a different file has in the target
    // folder arrives under the first free numbered name, and the dry run says
    // so first. A copy already there, under its name or a numbered one (a move
    // cut short after publishing), completes the move instead.
    void keepBoth_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArrayList>("taken"); // different files in the target folder
        QTest::addColumn<QByteArray>("copyThere"); // a name in the target folder holding a copy of the file
        QTest::addColumn<QByteArray>("arrives");
        // 251 bytes and ".mp4" make 255, the longest name Linux file systems usually allow. Adding
        // " (2)" takes 4 more bytes, so the stem has to shrink to 247.
        const QByteArray longStem(251, 'x'), e = "\xc3\xa9"; // 'é', two bytes
        const auto mp4 = [](const QByteArray &stem) { return QByteArray(stem + ".mp4"); };
        // The text is split in two because 'a' is a hexadecimal digit: in one piece the compiler
        // would read \xffa as a single escape that is too large.
        QByteArray utf8Stem, invalidStem = "\xff"
                                           "a";
        for (int i = 0; i < 125; ++i)
            utf8Stem += e;
        for (int i = 0; i < 124; ++i)
            invalidStem += e;
        for (const bool across : {false, true}) {
            const char *where = across ? "across file systems" : "one file system";
            // Adds the row with its first column already filled in, so each call goes on with the
            // name, the names taken, the name holding a copy and the name expected.
            const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", what, where) << across; };
            row("plain clash") << QByteArray("clip.mp4") << QByteArrayList{"clip.mp4"} << QByteArray()
                               << QByteArray("clip (2).mp4");
            row("clash on the numbered name too") << QByteArray("clip.mp4") << QByteArrayList{"clip.mp4", "clip (2).mp4"}
                                                  << QByteArray() << QByteArray("clip (3).mp4");
            row("no extension") << QByteArray("notes") << QByteArrayList{"notes"} << QByteArray() << QByteArray("notes (2)");
            // The dot at the start does not begin an extension; otherwise the number would go in
            // front of the whole name.
            row("hidden name") << QByteArray(".profile") << QByteArrayList{".profile"} << QByteArray()
                               << QByteArray(".profile (2)");
            // ".tar.gz" counts as one extension, so the number goes before both parts.
            row("compressed archive") << QByteArray("backup.tar.gz") << QByteArrayList{"backup.tar.gz"} << QByteArray()
                                      << QByteArray("backup (2).tar.gz");
            row("name of NAME_MAX bytes") << mp4(longStem) << QByteArrayList{mp4(longStem)} << QByteArray()
                                          << mp4(QByteArray(247, 'x') + " (2)");
            // 247 bytes are left before " (2).mp4": one byte short of the 124th 'é', which is dropped whole.
            row("long UTF-8 name") << mp4(utf8Stem) << QByteArrayList{mp4(utf8Stem)} << QByteArray()
                                   << mp4(utf8Stem.left(246) + " (2)");
            // Not UTF-8: shortened by bytes.
            row("long name that is not UTF-8") << mp4(invalidStem) << QByteArrayList{mp4(invalidStem)} << QByteArray()
                                               << mp4(invalidStem.left(247) + " (2)");
            row("copy under its own name") << QByteArray("clip.mp4") << QByteArrayList() << QByteArray("clip.mp4")
                                           << QByteArray("clip.mp4");
            // The first name is taken by a different file, but the numbered one already holds this
            // content, so the move ends there instead of making "clip (3).mp4".
            row("copy under a numbered name") << QByteArray("clip.mp4") << QByteArrayList{"clip.mp4"}
                                              << QByteArray("clip (2).mp4") << QByteArray("clip (2).mp4");
        }
    }

    void keepBoth()
    {
        QFETCH(bool, across);
        QFETCH(QByteArray, name);
        QFETCH(QByteArrayList, taken);
        QFETCH(QByteArray, copyThere);
        QFETCH(QByteArray, arrives);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        // The content comes from the hexadecimal form of the name, as the name itself may hold
        // bytes that a QString cannot carry.
        const QByteArray content = ContentFor(QString::fromLatin1(name.toHex()), 300);
        QVERIFY(WriteNamed(source, name, content));
        for (const QByteArray &takenName : taken)
            QVERIFY(WriteNamed(m_target, takenName, QByteArray("precious " + takenName)));
        if (!copyThere.isEmpty())
            QVERIFY(WriteNamed(m_target, copyThere, content));
        const QByteArrayList targetBefore = NamesIn(m_target);
        const QByteArray size = QByteArray::number(content.size());
        // A file that arrives under its own name gives "moved"; otherwise the new name is added,
        // as in "moved-as", "clip.mp4", "300", "clip (2).mp4".
        const QByteArrayList record = arrives == name ? QByteArrayList{"moved", name, size}
                                                      : QByteArrayList{"moved-as", name, size, arrives};
        // "*" does not match hidden names, so the row for .profile needs a pattern that starts
        // with a dot.
        const QString pattern = name.startsWith('.') ? u".*"_qs : u"*"_qs;
        const QStringList arguments{u"--keep-both"_qs, u"--records"_qs, u"1"_qs, source, pattern, m_target};

        const ProgramRun dry = RunProgram(QStringList{u"--dry-run"_qs} + arguments);
        QCOMPARE(dry.Status, int(MoverAllMoved));
        const QList<QByteArrayList> dryRecords = ParseRecords(dry.Out);
        QCOMPARE(dryRecords.size(), 3);
        QByteArrayList wouldMove = record;
        wouldMove[0] = arrives == name ? "would-move" : "would-move-as";
        QCOMPARE(dryRecords[1], wouldMove);
        QCOMPARE(NamesIn(m_target), targetBefore);

        const ProgramRun run = RunProgram(arguments);
        QVERIFY2(run.Status == MoverAllMoved, qPrintable(run.Err));
        const QList<QByteArrayList> records = ParseRecords(run.Out);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[1], record);
        QCOMPARE(records[2], (QByteArrayList{"done", "1", "0", "0", "0"}));
        QVERIFY(NamesIn(source).isEmpty());
        QByteArrayList expected = targetBefore;
        // Where the target folder already held a copy, that name is in the list and none may be
        // added; otherwise there is exactly one new name.
        if (!expected.contains(arrives))
            expected.append(arrives);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(NamesIn(m_target), expected);
        QCOMPARE(ReadNamed(m_target, arrives), content);
        // The files that were there first must keep their bytes, which shows that a numbered name
        // was used instead of replacing them.
        for (const QByteArray &takenName : taken)
            QCOMPARE(ReadNamed(m_target, takenName), QByteArray("precious " + takenName));
        for (const QByteArray &left : NamesIn(m_target)) // names that are not UTF-8 are beyond QDir's cleaning
            ::unlink(Path(m_target + u'/').append(left).constData());
    }

    // A symbolic link is kept beside a different link of its name as a link,
    // made under the numbered name; the same link there completes the move.
    void keepBothLinks_data() { clashes_data(); }

    void keepBothLinks()
    {
        QFETCH(bool, across);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        // Links are compared by the path they hold. to-a and to-b differ, so that link gets a
        // number; both same.lnk hold to-c, so the one in the target folder completes the move.
        // None of these paths exists, which must not matter.
        QVERIFY(QFile::link(u"to-a"_qs, source + u"/l.lnk"_qs) && QFile::link(u"to-b"_qs, m_target + u"/l.lnk"_qs));
        QVERIFY(QFile::link(u"to-c"_qs, source + u"/same.lnk"_qs) && QFile::link(u"to-c"_qs, m_target + u"/same.lnk"_qs));
        const ProgramRun run = RunProgram({u"--keep-both"_qs, u"--records"_qs, u"1"_qs, source, u"*.lnk"_qs, m_target});
        QCOMPARE(run.Status, int(MoverAllMoved));
        QVERIFY(AllNames(source).isEmpty());
        QCOMPARE(AllNames(m_target), (QStringList{u"l (2).lnk"_qs, u"l.lnk"_qs, u"same.lnk"_qs}));
        // symLinkTarget() gives an absolute path worked out from the link's own folder, so the
        // unchanged text "to-a" reads as a path in the target folder.
        QCOMPARE(QFileInfo(m_target + u"/l (2).lnk"_qs).symLinkTarget(), m_target + u"/to-a"_qs);
        QCOMPARE(QFileInfo(m_target + u"/l.lnk"_qs).symLinkTarget(), m_target + u"/to-b"_qs);
        QCOMPARE(ParseRecords(run.Out).last(), (QByteArrayList{"done", "2", "0", "0", "0"}));
    }

    // The lines for people name the numbered name.
    void keepBothLines()
    {
        makeFile(m_source, u"a.dat"_qs, 30);
        WriteBytes(m_target + u"/a.dat"_qs, "precious");
        const ProgramRun dry = RunProgram({u"--dry-run"_qs, u"--keep-both"_qs, m_source, u"*.dat"_qs, m_target});
        QCOMPARE(dry.Out, QByteArray("tovrane-move: 'a.dat' would be moved as 'a (2).dat': a different file of that "
                                     "name is in the target folder\n1 file(s) would be moved.\n"));
        const ProgramRun run = RunProgram({u"--keep-both"_qs, m_source, u"*.dat"_qs, m_target});
        QCOMPARE(run.Status, int(MoverAllMoved));
        // With --keep-both a clash is no failure, so the reason appears in the normal output and
        // the error output stays empty.
        QCOMPARE(run.Out, QByteArray("tovrane-move: 'a.dat' moved as 'a (2).dat': a different file of that name is in "
                                     "the target folder\n1 file(s) moved.\n"));
        QCOMPARE(run.Err, QString());
    }

    // Asked for its help, the mover prints its usage on standard output and
    // succeeds; after "--" the word is an operand like any other.
    void helpIsNoError()
    {
        makeFile(m_source, u"a.x"_qs);
        const ProgramRun help = RunProgram({u"--dry-run"_qs, u"--help"_qs, m_source, u"*"_qs, m_target});
        QCOMPARE(help.Status, 0);
        QVERIFY2(help.Out.startsWith("usage: tovrane-move"), help.Out.constData());
        QVERIFY(help.Out.contains("--help"));
        QCOMPARE(help.Err, QString());
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.x"_qs});
        const ProgramRun operand = RunProgram({u"--"_qs, u"--help"_qs, u"*"_qs, m_target});
        QCOMPARE(operand.Status, int(MoverBadArguments));
        QVERIFY2(!operand.Err.contains(u"usage:"_qs), qPrintable(operand.Err));
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{u"--fast"_qs} << "unknown option --fast";
        // The test appends the source folder, so the option is followed by a path, which is not a
        // number.
        QTest::newRow("age missing") << QStringList{u"--min-age"_qs} << "a number of 0 or more must follow";
        QTest::newRow("age negative") << QStringList{u"--min-age"_qs, u"-5"_qs} << "a number of 0 or more";
        QTest::newRow("closed descriptor") << QStringList{u"--records"_qs, u"99"_qs} << "no such open descriptor";
        QTest::newRow("too few operands") << QStringList{u"--min-age"_qs, u"5"_qs, u"a"_qs} << "usage:";
        QTest::newRow("dry run with history")
            << QStringList{u"--dry-run"_qs, u"--history"_qs, u"h.db"_qs, u"--min-age"_qs, u"0"_qs}
            << "a dry run keeps no history";
    }

    void badOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        makeFile(m_source, u"a.x"_qs);
        // The row for too few operands has exactly three arguments and is used as it is; the
        // others get source, pattern and target appended, so that the option under test is their
        // one mistake. A new row with three arguments would miss its operands.
        if (arguments.size() != 3)
            arguments << m_source << u"*"_qs << m_target;
        std::vector<std::string> texts{"tovrane-move"};
        for (const QString &argument : arguments)
            texts.push_back(argument.toStdString());
        std::vector<const char *> argv;
        // The pointers are taken only once texts is complete: adding to it could move the strings
        // and leave earlier pointers dangling.
        argv.reserve(texts.size());
        for (const std::string &text : texts)
            argv.push_back(text.c_str());
        std::ostringstream err;
        QVERIFY(!ParseCommandLine(int(argv.size()), argv.data(), err));
        QVERIFY2(QString::fromStdString(err.str()).contains(message), err.str().c_str());
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.x"_qs});
    }

    // A file a program holds open for writing, or has mapped writable, stays
    // and is tried again next time; the scan of open files stands in where
    // leases are not to be had. A file changed too recently waits too.
    void filesInUseAreLeft_data()
    {
        QTest::addColumn<QString>("writerKind");
        QTest::addColumn<bool>("across");
        QTest::addColumn<QStringList>("faults");
        for (const bool across : {false, true}) {
            const char *where = across ? ", across" : ", one file system";
            for (const char *kind : {"hold", "mmap"}) {
                QTest::addRow("%s%s", kind, where) << QString::fromLatin1(kind) << across << QStringList();
                QTest::addRow("%s without leases%s", kind, where)
                    << QString::fromLatin1(kind) << across << QStringList{u"MOVER_FAULT_NO_LEASES=1"_qs};
            }
        }
    }

    void filesInUseAreLeft()
    {
        QFETCH(QString, writerKind);
        QFETCH(bool, across);
        QFETCH(QStringList, faults);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        // A second file that nobody uses shows that the busy one is left out by itself and does
        // not hold up the run.
        makeFile(source, u"done.dat"_qs);
        Writer writer(writerKind, source + u"/busy.dat"_qs, 7);
        QVERIFY(writer.WaitUntilStarted());
        const ProgramRun busy = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        QCOMPARE(busy.Status, int(MoverAllMoved));
        QCOMPARE(busy.Out, QByteArray("tovrane-move: 'busy.dat' is in use; tried again next time\n1 file(s) moved.\n"));
        QVERIFY(busy.Err.isEmpty());
        QCOMPARE(AllNames(m_target), QStringList{u"done.dat"_qs});

        // From here on nobody has the file open, so its age is the only thing that can keep it
        // back in the next run, and nothing in the run after that.
        const int records = writer.Stop();
        QVERIFY(records > 0);
        const ProgramRun young = RunProgram({u"--min-age"_qs, u"3600"_qs, source, u"*.dat"_qs, m_target}, faults);
        QCOMPARE(young.Out, QByteArray("tovrane-move: 'busy.dat' was changed too recently; tried again next time\n"
                                       "0 file(s) moved.\n"));
        const ProgramRun free = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        QCOMPARE(free.Out, QByteArray("1 file(s) moved.\n"));
        // The id 7 is the one the writer was started with; it is part of each record. Checking
        // against the writer's own count also shows that no record is missing at the end.
        const QString problem = CheckRecords({m_target + u"/busy.dat"_qs}, 7, records);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Real writers of three kinds against movers started again and again. No
    // byte may be lost; a writer that keeps its file open, or maps it, ends
    // with one file. One that reopens by name may start a new file after a
    // move, which then waits as a clash, unless --min-age outlasts its pauses.
    void writersRaceMovers_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("minAge");
        QTest::newRow("one file system") << false << false;
        QTest::newRow("across") << true << false;
        QTest::newRow("one file system, --min-age") << false << true;
        QTest::newRow("across, --min-age") << true << true;
    }

    void writersRaceMovers()
    {
        QFETCH(bool, across);
        QFETCH(bool, minAge);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        const QStringList kinds{u"hold"_qs, u"reopen"_qs, u"mmap"_qs};
        QStringList arguments{source, u"*.rec"_qs, m_target};
        if (minAge)
            arguments = QStringList{u"--min-age"_qs, u"3600"_qs} + arguments;
        // Held by pointer because a Writer contains a QProcess, which can be neither copied nor
        // moved when the vector grows.
        std::vector<std::unique_ptr<Writer>> writers;
        for (int i = 0; i < kinds.size(); ++i) {
            // The index serves as the writer's id, so that the check at the end can tell whose
            // records a file holds.
            writers.push_back(std::make_unique<Writer>(kinds[i], source + u'/' + kinds[i] + u".rec"_qs, i));
            QVERIFY(writers.back()->WaitUntilStarted());
        }
        // A status of 0 or more means that the mover ended by itself. Which one it is stays open,
        // since a file started anew by the reopening writer may clash at any time.
        for (int race = 0; race < 100; ++race)
            QVERIFY(RunProgram(arguments).Status >= 0);
        QList<int> records;
        for (const auto &writer : writers) {
            records.append(writer->Stop());
            QVERIFY(records.last() > 0);
        }
        // Run without --min-age and with the writers stopped, so whatever can still move does so
        // now, also in the rows where the age had held the files back.
        RunProgram({source, u"*.rec"_qs, m_target});
        for (int i = 0; i < kinds.size(); ++i) {
            const QString name = kinds[i] + u".rec"_qs;
            QStringList files{m_target + u'/' + name};
            // Records left in the source folder are allowed for the reopening writer without a
            // minimum age alone. Both files are then checked together, and each record must be in
            // exactly one of them.
            if (QFileInfo::exists(source + u'/' + name)) {
                QVERIFY2(kinds[i] == u"reopen" && !minAge, qPrintable(name + u" left in two files"_qs));
                files.append(source + u'/' + name);
            }
            const QString problem = CheckRecords(files, i, records[i]);
            QVERIFY2(problem.isEmpty(), qPrintable(name + u": "_qs + problem));
        }
    }

    // Movers in crossing directions at once, with and without identical
    // copies in both folders: each file ends whole in exactly one folder.
    // Where the folders cannot be locked (network shares without a lock
    // service), the movers of this machine still take turns.
    void crossingMovers_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("identical");
        QTest::addColumn<bool>("lockless");
        QTest::newRow("one file system") << false << false << false;
        QTest::newRow("one file system, identical copies") << false << true << false;
        QTest::newRow("one file system, identical copies, lockless folders") << false << true << true;
        QTest::newRow("across") << true << false << false;
        QTest::newRow("across, identical copies") << true << true << false;
        QTest::newRow("across, identical copies, lockless folders") << true << true << true;
    }

    void crossingMovers()
    {
        QFETCH(bool, across);
        QFETCH(bool, identical);
        QFETCH(bool, lockless);
        FOLDER_TO_MOVE_FROM(a, across, m_source);
        const QString b = m_target;
        QMap<QString, qsizetype> files;
        for (int i = 0; i < 3000; ++i) {
            const QString name = u"f"_qs + QString::number(i) + u".mp4"_qs;
            // Sizes go from 0 to 1200 bytes in steps of 100, so there are empty files among them.
            files[name] = i % 13 * 100LL;
            // Even numbers start in a, odd ones in b, and with identical copies every fifth is in
            // both. File 5 would be in b alone but is then in a as well, and file 10 the other way
            // round.
            const bool inA = i % 2 == 0, both = identical && i % 5 == 0;
            if (inA || both)
                makeFile(a, name, files[name]);
            if (!inA || both)
                makeFile(b, name, files[name]);
        }
        QProcess movers[3];
        for (QProcess &mover : movers)
            mover.setProcessEnvironment(
                FaultEnvironment(lockless ? QStringList{u"MOVER_FAULT_NO_LOCKS_IN="_qs + a + u':' + b} : QStringList()));
        // Two movers go from a to b and one goes back, so there is both a crossing pair and a pair
        // with the same task.
        movers[0].start(MoverProgram(), {a, u"*.mp4"_qs, b});
        movers[1].start(MoverProgram(), {b, u"*.mp4"_qs, a});
        movers[2].start(MoverProgram(), {a, u"*.mp4"_qs, b});
        for (QProcess &mover : movers) {
            QVERIFY(mover.waitForFinished(300000));
            QVERIFY2(mover.exitCode() == 0, mover.readAllStandardError().left(2000).constData());
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const bool inA = QFileInfo::exists(a + u'/' + it.key()), inB = QFileInfo::exists(b + u'/' + it.key());
            // Finding the file in both folders or in neither is wrong. The second case is what
            // happens when two crossing movers each take the other's copy as the one that stays.
            QVERIFY2(inA != inB, qPrintable(it.key() + (inA ? u" in both folders"_qs : u" lost"_qs)));
            QCOMPARE(ReadBytes((inA ? a : b) + u'/' + it.key()), ContentFor(it.key(), it.value()));
        }
    }

    // Three movers that keep both, into one target folder, with the same
    // names in all their sources and in the target: every file arrives, whole,
    // under a name of its own, and no file that was there is replaced.
    // Without folder locks the movers really race for the same names.
    void keepBothMoversAtOnce_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("folderLocks");
        for (const bool across : {false, true}) {
            const char *where = across ? "across file systems" : "one file system";
            QTest::addRow("%s", where) << across << true;
            QTest::addRow("%s, no locks", where) << across << false;
        }
    }

    void keepBothMoversAtOnce()
    {
        QFETCH(bool, across);
        QFETCH(bool, folderLocks);
        FOLDER_TO_MOVE_FROM(base, across, m_root.path());
        const QStringList sources{base + u"/a"_qs, base + u"/b"_qs, base + u"/c"_qs};
        constexpr int names = 1000;
        // Looks up a file by its content, since after the race its name no longer tells which
        // folder it came from.
        QMultiHash<QByteArray, QString> expected; // content, and where it came from
        const auto add = [&](const QString &folder, const QString &name, int size) {
            // The folder is part of the text the content is made from, so the four files of one
            // name have the same size but different bytes.
            const QByteArray content = ContentFor(folder + name, size);
            WriteBytes(folder + u'/' + name, content);
            expected.insert(content, folder + u'/' + name);
        };
        for (const QString &source : sources)
            QVERIFY(QDir().mkpath(source));
        for (int i = 0; i < names; ++i) {
            const QString name = u"f"_qs + QString::number(i) + u".mp4"_qs;
            add(m_target, name, 50 + i % 17);
            for (const QString &source : sources)
                add(source, name, 50 + i % 17); // the same sizes: content decides
        }
        QProcess movers[3];
        for (int i = 0; i < 3; ++i) {
            // A line for each renamed file: more than a pipe holds while another mover is waited for.
            movers[i].setStandardOutputFile(QProcess::nullDevice());
            if (!folderLocks)
                movers[i].setProcessEnvironment(FaultEnvironment({u"MOVER_FAULT_NO_LOCKS=1"_qs}));
            movers[i].start(MoverProgram(), {u"--keep-both"_qs, sources[i], u"*.mp4"_qs, m_target});
        }
        for (QProcess &mover : movers) {
            QVERIFY(mover.waitForFinished(300000));
            QVERIFY2(mover.exitCode() == 0, mover.readAllStandardError().left(2000).constData());
        }
        for (const QString &source : sources)
            QVERIFY(AllNames(source).isEmpty());
        const QStringList arrived = AllNames(m_target);
        // Nothing may be replaced or taken for a copy: 1000 files from each of the three sources
        // and the 1000 already there make 4000.
        QCOMPARE(arrived.size(), 4 * names);
        QSet<QByteArray> seen;
        for (const QString &name : arrived) {
            const QByteArray content = ReadBytes(m_target + u'/' + name);
            QVERIFY2(expected.contains(content), qPrintable(name + u" holds bytes of no file"_qs));
            QVERIFY2(!seen.contains(content), qPrintable(name + u" holds a file twice"_qs));
            seen.insert(content);
            // Which number a moved file gets depends on the race and is not checked. Files that
            // were in the target folder from the start must still have their own names.
            const QString from = expected.value(content);
            if (from.startsWith(m_target + u'/'))
                QCOMPARE(name, from.mid(m_target.size() + 1)); // the files that were there keep their names
        }
    }

    // A user without a login session, whose folder for lock files in the
    // shared temporary folder another user made first: two runs of one task
    // that keep both still take turns, and each file arrives once; crossing
    // tasks settle identical pairs rather than call them different.
    void lockFolderMadeFirstByAnotherUser_data()
    {
        QTest::addColumn<bool>("crossing");
        QTest::newRow("one task twice, keeping both") << false;
        QTest::newRow("crossing tasks, identical pairs") << true;
    }

    void lockFolderMadeFirstByAnotherUser()
    {
        QFETCH(bool, crossing);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QString sharedTemp = m_root.filePath(u"tmp"_qs), home = m_root.filePath(u"home-own"_qs);
        const QString taken = sharedTemp + u"/tovrane-"_qs + QString::number(::geteuid());
        QVERIFY(QDir().mkpath(taken) && QDir().mkpath(home) && ::chmod(Path(taken).constData(), 0700) == 0);
        if (::chown(Path(taken).constData(), 65534, 65534) != 0)
            QSKIP("giving a folder to another user takes the superuser");
        constexpr int files = 400;
        for (int i = 0; i < files; ++i) {
            const QString name = u"k"_qs + QString::number(i) + u".dat"_qs;
            const bool inTarget = crossing && i % 2 == 1, inBoth = crossing && i % 4 == 0;
            if (!inTarget)
                makeFile(source, name, 4096);
            if (inTarget || inBoth)
                makeFile(m_target, name, 4096);
        }
        const QStringList one{source, u"*.dat"_qs, m_target};
        const QStringList other = crossing ? QStringList{m_target, u"*.dat"_qs, source} : one;
        QProcess movers[2];
        for (int i = 0; i < 2; ++i) {
            movers[i].setProcessEnvironment(
                FaultEnvironment({u"MOVER_FAULT_NO_SESSION="_qs + sharedTemp, u"MOVER_FAULT_HOME="_qs + home}));
            movers[i].start(MoverProgram(),
                            (crossing ? QStringList() : QStringList{u"--keep-both"_qs}) + (i == 0 ? one : other));
        }
        for (QProcess &mover : movers) {
            QVERIFY(mover.waitForFinished(120000));
            QVERIFY2(mover.exitCode() == 0, mover.readAllStandardError().left(2000).constData());
        }
        const QStringList inSource = AllNames(source), inTarget = AllNames(m_target);
        QCOMPARE(inSource.size() + inTarget.size(), files);
        QCOMPARE(
            QSet<QString>(inSource.cbegin(), inSource.cend()).intersect(QSet<QString>(inTarget.cbegin(), inTarget.cend())),
            QSet<QString>());
        if (!crossing)
            QVERIFY(inSource.isEmpty());
    }

    // A home that cannot hold the lock folder (a service account's missing
    // home, or a file in its place): the run keeps its lock files in the
    // user's own folder in the shared temporary folder, made closed to
    // others when missing, and moves its file.
    void movesWithoutUsableHome_data()
    {
        QTest::addColumn<QString>("home");    // what stands at the home's place: nothing, a file
        QTest::addColumn<bool>("sharedMade"); // the folder in the shared temporary folder is there already
        QTest::newRow("home missing") << QString() << false;
        QTest::newRow("home missing, own folder there") << QString() << true;
        QTest::newRow("home a file") << u"file"_qs << false;
    }

    void movesWithoutUsableHome()
    {
        QFETCH(QString, home);
        QFETCH(bool, sharedMade);
        const QString base = m_root.filePath(u"homeless-"_qs + QString::fromLatin1(QTest::currentDataTag()));
        const QString homePath = base + u"/home"_qs, own = base + u"/tmp/tovrane-"_qs + QString::number(::geteuid());
        QVERIFY(QDir().mkpath(sharedMade ? own : base + u"/tmp"_qs));
        QVERIFY(!sharedMade || ::chmod(Path(own).constData(), 0700) == 0);
        if (!home.isEmpty())
            makeFile(base, u"home"_qs);
        makeFile(m_source, u"a.dat"_qs);
        const ProgramRun run = RunProgram(
            {m_source, u"*.dat"_qs, m_target},
            {u"MOVER_FAULT_NO_SESSION="_qs + base + u"/tmp"_qs, u"MOVER_FAULT_HOME="_qs + homePath});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.Out, QByteArray("1 file(s) moved.\n"));
        QCOMPARE(AllNames(m_target), QStringList{u"a.dat"_qs});
        struct stat status {};
        QVERIFY(::lstat(Path(own).constData(), &status) == 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 0777, 0700U);
        QVERIFY(!QFileInfo(homePath).isDir());
    }

    // A lock folder that is not the user's alone: the run stops before it
    // touches a file, and says which folder and whose it is, to people and
    // to the history. The shared temporary folder is taken only for a home
    // that cannot hold the lock folder, never for one that holds another's.
    void refusesLockFolderNotItsOwn_data()
    {
        QTest::addColumn<QString>("made");    // the folder that stands in the way: in the home, or the shared one
        QTest::addColumn<bool>("otherOwner"); // else it is open to others
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("named"); // the folder as the run names it, where that is not where it was made
        const passwd *nobody = ::getpwuid(65534);
        const QString owner = nobody ? u"user "_qs + QString::fromLocal8Bit(nobody->pw_name) + u" (65534)"_qs
                                     : u"user 65534"_qs;
        const QString lockFolder = u"home/.cache/tovrane/runtime"_qs,
                      others = u"belongs to "_qs + owner + u", not to this user"_qs;
        const QString shared = u"tmp/tovrane-"_qs + QString::number(::geteuid());
        QTest::newRow("another user's") << lockFolder << true << others << QString();
        QTest::newRow("within another user's") << u"home/.cache/tovrane"_qs << true << others << QString();
        QTest::newRow("open to others") << lockFolder << false << u"is open to other users"_qs << QString();
        QTest::newRow("home missing, shared one another user's") << shared << true << others << u'/' + shared;
        QTest::newRow("home missing, shared one open to others")
            << shared << false << u"is open to other users"_qs << u'/' + shared;
    }

    void refusesLockFolderNotItsOwn()
    {
        QFETCH(QString, made);
        QFETCH(bool, otherOwner);
        QFETCH(QString, why);
        QFETCH(QString, named);
        const QString base = m_root.filePath(u"refused-"_qs + QString::fromLatin1(QTest::currentDataTag()));
        const QString inTheWay = base + u'/' + made;
        QVERIFY(QDir().mkpath(inTheWay) && ::chmod(Path(inTheWay).constData(), otherOwner ? 0700 : 0755) == 0);
        if (otherOwner && ::chown(Path(inTheWay).constData(), 65534, 65534) != 0)
            QSKIP("giving a folder to another user takes the superuser");
        makeFile(m_source, u"a.dat"_qs);
        const QString history = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".sqlite"_qs);
        const ProgramRun run = RunProgram(
            {u"--history"_qs, history, m_source, u"*.dat"_qs, m_target},
            {u"MOVER_FAULT_NO_SESSION="_qs + base + u"/tmp"_qs, u"MOVER_FAULT_HOME="_qs + base + u"/home"_qs});
        QCOMPARE(run.Status, int(MoverBadArguments));
        const QString reason = u"cannot lock the folders against other movers: the lock folder '"_qs +
                               (named.isEmpty() ? inTheWay : named) + u"' "_qs + why;
        QCOMPARE(run.Err, u"tovrane-move: "_qs + reason + u'\n');
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.dat"_qs});
        QVERIFY(AllNames(m_target).isEmpty());
        std::string problem;
        const auto db = HistoryDatabase::Open(QFile::encodeName(history).toStdString(), problem);
        QVERIFY2(db, problem.c_str());
        HistoryStatement refused(db->Handle(),
                                 "SELECT runs.state, events.reason FROM runs JOIN events ON events.run = runs.id");
        QVERIFY(refused.Step());
        QCOMPARE(refused.Integer(0), qint64(RunState::Failed));
        QCOMPARE(QString::fromStdString(std::string(refused.Bytes(1))), reason);
    }

    // While a mover elsewhere (another machine's) holds the target folder's
    // own lock, a copy in the target may be one that mover is about to
    // remove: the source stays, also where the task keeps both, and the run
    // calls the pair what it is, identical.
    void identicalPairWhileTheTargetIsHeldElsewhere_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("a clash stays") << QStringList();
        QTest::newRow("keep both") << QStringList{u"--keep-both"_qs};
    }

    void identicalPairWhileTheTargetIsHeldElsewhere()
    {
        QFETCH(QStringList, options);
        makeFile(m_source, u"x.dat"_qs);
        makeFile(m_target, u"x.dat"_qs);
        const int target = ::open(Path(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(target >= 0 && ::flock(target, LOCK_EX | LOCK_NB) == 0);
        const ProgramRun run = RunProgram(options + QStringList{m_source, u"*.dat"_qs, m_target});
        ::close(target);
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QCOMPARE(run.Err, u"tovrane-move: 'x.dat' not moved: an identical file of that name is in the target folder; "
                          "it stays while another mover may be working in these folders\n"_qs);
        QCOMPARE(VisibleNames(m_source), QStringList{u"x.dat"_qs});
        QCOMPARE(VisibleNames(m_target), QStringList{u"x.dat"_qs});
    }

    void twoMoversAtOnce_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("files");
        QTest::addColumn<QList<qsizetype>>("sizes");
        // The sizes are dealt out in turn, so one file in seven is empty.
        const QList<qsizetype> mixed{0, 10, 20, 30, 40, 50, 60};
        QTest::newRow("same file system") << false << 1 << 10000 << mixed;
        QTest::newRow("across file systems") << true << 1 << 10000 << mixed;
        // Thirty short rounds make the two movers start together again and again, where the large
        // rows have a single start.
        QTest::newRow("across file systems, many rounds") << true << 30 << 40 << QList<qsizetype>{2000};
    }

    // Two movers of one task at once move each file once, whole, and count it
    // once, by the mover that moved it.
    void twoMoversAtOnce()
    {
        QFETCH(bool, across);
        QFETCH(int, rounds);
        QFETCH(int, files);
        QFETCH(QList<qsizetype>, sizes);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        const auto nameOf = [](int round, int i) { return u"r%1-%2.dat"_qs.arg(round).arg(i); };
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < files; ++i)
                makeFile(source, nameOf(round, i), sizes[i % sizes.size()]);
            QProcess first, second;
            first.start(MoverProgram(), {source, u"*.dat"_qs, m_target});
            second.start(MoverProgram(), {source, u"*.dat"_qs, m_target});
            QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
            QVERIFY2(first.exitCode() == 0, first.readAllStandardError().left(2000).constData());
            QVERIFY2(second.exitCode() == 0, second.readAllStandardError().left(2000).constData());
            // The output starts with the count, as in "5021 file(s) moved.", so the first word is
            // the number. The two must add up to the number of files: a file counted by both would
            // give more, one that neither claims would give fewer.
            const int counted = first.readAllStandardOutput().split(' ').first().toInt() +
                                second.readAllStandardOutput().split(' ').first().toInt();
            QCOMPARE(counted, files);
            QVERIFY(AllNames(source).isEmpty());
            // Checks every 97th file, which for 10000 files means 104 of them. The count at the
            // end covers the rest by name.
            for (int i = 0; i < files; i += 97)
                QCOMPARE(ReadBytes(m_target + u'/' + nameOf(round, i)),
                         ContentFor(nameOf(round, i), sizes[i % sizes.size()]));
        }
        // Files of earlier rounds stay in the target folder, and the round is part of their names,
        // so the last row ends with 30 * 40 = 1200.
        QCOMPARE(AllNames(m_target).size(), rounds * files);
    }

    // The mover is killed at random moments during moves across file systems.
    // After every kill each file must be whole at its source or its target (or
    // at both, when the kill came between publishing and removing the source);
    // a run to the end must then leave each file once, whole, at the target.
    void survivesKillsAtAnyMoment()
    {
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // Goes on up to 200 kills. After 45 seconds 20 kills are enough, and after 200 seconds no
        // new round begins, however few there were.
        for (int round = 0; kills < 200 && (clock.elapsed() < 45000 || kills < 20) && clock.elapsed() < 200000; ++round) {
            QDir(m_target).removeRecursively();
            QVERIFY(QDir().mkpath(m_target));
            QMap<QString, qsizetype> files;
            for (int i = 0; i < 40; ++i) {
                const QString name = u"r"_qs + QString::number(round) + u"-"_qs + QString::number(i) + u".bin"_qs;
                // Up to 1 MiB each, about 20 MiB in a round on average, so that many of the kills
                // hit a copy that is under way.
                files[name] = static_cast<qsizetype>(random->bounded(1u << 20));
                makeFile(source, name, files[name]);
            }
            // Starts one mover after another on the same files. Each carries on from what the
            // killed one left, until one reaches its end.
            for (;;) {
                QProcess mover;
                mover.start(MoverProgram(), {source, u"*.bin"_qs, m_target});
                QVERIFY(mover.waitForStarted());
                // A bounded wait on the process: it ends early when the mover is done.
                // Once the time is up and enough kills were made, the mover runs
                // to its end, so a slow machine (sanitizers, load) still
                // finishes the round.
                const bool timeUp = clock.elapsed() >= 45000 && kills >= 20;
                // Waits for up to 59 milliseconds, picked at random, so the kills fall on
                // different steps of the move; -1 waits without a limit.
                if (mover.waitForFinished(timeUp ? -1 : static_cast<int>(random->bounded(60u)))) {
                    QCOMPARE(mover.exitCode(), 0);
                    break;
                }
                // kill() sends SIGKILL, which the mover cannot catch, so it has no chance to tidy
                // up. Waiting for its end makes sure that the folders no longer change while they
                // are checked.
                mover.kill();
                mover.waitForFinished();
                ++kills;
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    const QString atSource = source + u'/' + it.key();
                    const QString atTarget = m_target + u'/' + it.key();
                    const bool inSource = QFileInfo::exists(atSource), inTarget = QFileInfo::exists(atTarget);
                    QVERIFY2(inSource || inTarget, qPrintable(it.key() + u" is lost"_qs));
                    const QByteArray expected = ContentFor(it.key(), it.value());
                    if (inSource)
                        QCOMPARE(ReadBytes(atSource), expected);
                    // A file under its final name must be whole at any moment. Temporary files may
                    // still lie about here and are not looked at until the round is over.
                    if (inTarget)
                        QCOMPARE(ReadBytes(atTarget), expected);
                }
            }
            // The listing includes hidden files, so the last mover must also have removed the
            // temporary files of those killed before it.
            QCOMPARE(AllNames(m_target), QStringList(files.keys()));
            QVERIFY(AllNames(source).isEmpty());
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                QCOMPARE(ReadBytes(m_target + u'/' + it.key()), ContentFor(it.key(), it.value()));
        }
        // A run with fewer kills has shown too little to count as passed, for instance when the
        // movers kept finishing before their time was up.
        QVERIFY2(kills >= 20, qPrintable(QString::number(kills)));
    }
};

// Creates a QCoreApplication, which the tests need to find the programs beside their own, but no
// window system.
QTEST_GUILESS_MAIN(MoverTest)
#include "tst_Mover.moc"
