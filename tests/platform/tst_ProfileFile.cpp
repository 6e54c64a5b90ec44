/*
 * Puts exact bytes on disk or in memory, changes or reads them through ProfileFile and
 * ProfileDocument, and compares the bytes and values that come out. Most tests share one path in
 * one temporary folder, which is cleared of its file before each data row; tests that make other
 * files use a folder of their own or remove them again. Writes go through WriteValues, so a batch
 * of values succeeds or fails as a whole. The last test runs the separate program profile_writer,
 * kills it in the middle of its work and judges copies of the file it leaves.
 */
#include "ProfileWrites.h"
#include "core/platform/FileLock.h"
#include "core/platform/FileReplace.h"
#include "core/platform/ProfileFile.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTest>

#include <algorithm>

namespace {

// The mark is taken as exactly two bytes and has to suit the encoding, as nothing here compares
// them. "[" in UTF-16LE with the mark FF FE becomes FF FE 5B 00.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding, const char *mark)
{
    // Without further flags the encoder writes no byte order mark itself, so the one put in front
    // below is not doubled.
    QStringEncoder encoder(encoding);
    const QByteArray body = encoder.encode(text);
    return QByteArray(mark, 2) + body;
}

// Where files are as on POSIX systems: QFile::link makes symbolic links,
// mkfifo named pipes, and names differ by case alone. Not on Windows.
bool PosixFileSystem()
{
    // Asked at run time, not by the preprocessor, so that the code of the skipped tests is still
    // compiled on every system.
    return QSysInfo::productType() != u"windows"_qs;
}

// A code page of one byte a character, Latin-1 without the byte 0x81: like
// Windows' 1252 for the rules, with one byte it has no character for.
class OneBytePage : public ProfileCodePage {
public:
    // One undecodable byte fails the whole text instead of becoming a replacement character, so
    // the caller can tell that the page cannot have written these bytes.
    std::optional<QString> Decode(QByteArrayView bytes) const override
    {
        if (bytes.contains('\x81'))
            return std::nullopt;
        // Latin-1 maps each byte to the character of the same number, so whatever decodes here
        // encodes back to the same bytes.
        return QString::fromLatin1(bytes);
    }
    // Gives nothing as soon as one character has no byte: "中" is U+4E2D, above 0xFF, and this is
    // what drives the row "text outside the page" below.
    std::optional<QByteArray> Encode(QStringView text) const override
    {
        // Has to come before toLatin1(), which does not fail on a character it lacks but puts
        // another in its place. U+0081 is refused too, to mirror Decode.
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF || c.unicode() == 0x81; }))
            return std::nullopt;
        return text.toLatin1();
    }
};

} // namespace

// QTest runs each private slot as a test, with the slot of the same name plus _data supplying its
// rows. A helper therefore belongs outside "private slots", as path() and tornGeneration() are, or
// QTest would take it for a test.
class ProfileFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString path() const { return m_folder.filePath(QStringLiteral("test.ini")); }

private slots:
    // Runs before each row as well as each test. The result is ignored because the file is often
    // absent. It removes a link but not its target, and cannot remove a folder, so tests that make
    // either clean up after themselves.
    void init() { QFile::remove(path()); }

    // "default" as the expected value means that the key was not found, since reads() passes that
    // text as the fallback.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString chinese = QStringLiteral("简体中文");
        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S"
                               << "k"
                               << "v";
        QTest::newRow("case of names") << QByteArray("[sEcT]\nKeY=v\n") << "Sect"
                                       << "key"
                                       << "v";
        // Blanks go around the section name, the key and the value, but the one inside "v w"
        // stays.
        QTest::newRow("blanks and tabs") << QByteArray(" [ S ] \n \t k \t=\t v w \t\n") << "S"
                                         << "k"
                                         << "v w";
        // One pair of quotes is taken off after the outer blanks are, which is how a value can
        // keep blanks at its ends.
        QTest::newRow("double quotes") << QByteArray("[S]\nk=\" v \"\n") << "S"
                                       << "k"
                                       << " v ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk='v'\n") << "S"
                                       << "k"
                                       << "v";
        // The first and last characters are different quotes, so they are no pair and both belong
        // to the value.
        QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nk=\"v'\n") << "S"
                                               << "k"
                                               << "\"v'";
        // The single character is both first and last in the value. A check of the ends alone
        // would take it for a pair, so the length counts too.
        QTest::newRow("one quote kept") << QByteArray("[S]\nk=\"\n") << "S"
                                        << "k"
                                        << "\"";
        QTest::newRow("comment line") << QByteArray("[S]\n;k=c\nk=v\n") << "S"
                                      << "k"
                                      << "v";
        QTest::newRow("indented comment") << QByteArray("[S]\n  ;k=c\n") << "S"
                                          << "k"
                                          << "default";
        QTest::newRow("hash is text") << QByteArray("[S]\nk=v # not a comment\n") << "S"
                                      << "k"
                                      << "v # not a comment";
        // A line without "=" is not a key with an empty value: the search passes it and finds
        // "k=v" below.
        QTest::newRow("line without =") << QByteArray("[S]\nk\nk=v\n") << "S"
                                        << "k"
                                        << "v";
        QTest::newRow("first key wins") << QByteArray("[S]\nk=1\nk=2\n") << "S"
                                        << "k"
                                        << "1";
        // Sections of the same name are not merged. The search ends with the first [S], which has
        // only "a", so the k=2 in the second is not found.
        QTest::newRow("first section wins") << QByteArray("[S]\na=1\n[S]\nk=2\n") << "S"
                                            << "k"
                                            << "default";
        QTest::newRow("key of other section") << QByteArray("[A]\nk=1\n[S]\nj=2\n") << "S"
                                              << "k"
                                              << "default";
        QTest::newRow("key before any section") << QByteArray("k=1\n[S]\n") << "S"
                                                << "k"
                                                << "default";
        // The line is split at its first "="; later ones are part of the value.
        QTest::newRow("value with =") << QByteArray("[S]\nk=a=b\n") << "S"
                                      << "k"
                                      << "a=b";
        // A key that is there with nothing after "=" gives the empty text, not the fallback.
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S"
                                     << "k"
                                     << "";
        QTest::newRow("absent section") << QByteArray("[T]\nk=v\n") << "S"
                                        << "k"
                                        << "default";
        // Reads the second key, so that a CR left over at the end of a line would show in the
        // value.
        QTest::newRow("CRLF") << QByteArray("[S]\r\nk=v\r\nj=w\r\n") << "S"
                              << "j"
                              << "w";
        QTest::newRow("CR") << QByteArray("[S]\rk=v\rj=w\r") << "S"
                            << "j"
                            << "w";
        QTest::newRow("no final line end") << QByteArray("[S]\nk=v") << "S"
                                           << "k"
                                           << "v";
        QTest::newRow("UTF-8") << QByteArray("[S]\nk=") + chinese.toUtf8() << "S"
                               << "k" << chinese;
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF[S]\nk=") + chinese.toUtf8() << "S"
                                         << "k" << chinese;
        QTest::newRow("UTF-16LE") << Utf16(u"[S]\r\nk=" + chinese + u"\r\n", QStringConverter::Utf16LE, "\xFF\xFE") << "S"
                                  << "k" << chinese;
        QTest::newRow("UTF-16BE") << Utf16(u"[S]\nk=" + chinese, QStringConverter::Utf16BE, "\xFE\xFF") << "S"
                                  << "k" << chinese;
        // In UTF-8 the byte E9 opens a sequence of three bytes, which a line feed cannot continue.
        // The line is therefore not UTF-8 and is read with one byte a character.
        QTest::newRow("Latin-1") << QByteArray("[S]\nk=caf\xE9\n") << "S"
                                 << "k" << QStringLiteral("café");
        QTest::newRow("Chinese names") << (u"[" + chinese + u"]\n" + chinese + u"=v\n").toUtf8() << chinese << chinese << "v";
        // A NUL byte ends the name or value it is in, as Windows' profile reader
        // has it; the lines around it read as they are.
        QTest::newRow("NUL after the last key") << QByteArray("[S]\nk=v\n\0\x01\x02", 11) << "S"
                                                << "k"
                                                << "v";
        // The length is given with each literal that holds a NUL, because the constructor would
        // otherwise stop at that byte. Here it is 4 for the header, 6 for the comment and 5 for
        // the key line, 15 in all.
        QTest::newRow("NUL in a comment") << QByteArray("[S]\n;a\0b\r\nk=v\r\n", 15) << "S"
                                          << "k"
                                          << "v";
        QTest::newRow("NUL in a value") << QByteArray("[S]\nk=a\0b\n", 10) << "S"
                                        << "k"
                                        << "a";
        // The name ends at the NUL, which leaves "k", yet the "=" behind the NUL still divides the
        // line, so the value is "v".
        QTest::newRow("NUL in a key") << QByteArray("[S]\nk\0x=v\nj=w\n", 14) << "S"
                                      << "k"
                                      << "v";
        // With the NUL first, the name that remains is empty, and "k" is not found.
        QTest::newRow("NUL before a key") << QByteArray("[S]\n\0k=v\nj=w\n", 13) << "S"
                                          << "k"
                                          << "default";
        QTest::newRow("the key after a NUL line") << QByteArray("[S]\n\0k=v\nj=w\n", 13) << "S"
                                                  << "j"
                                                  << "w";
        QTest::newRow("NUL in a section name") << QByteArray("[S\0x]\nk=v\n", 10) << "S"
                                               << "k"
                                               << "v";
        // The NUL comes before the bracket, so the line opens no section and the key below it
        // belongs to none.
        QTest::newRow("NUL before a section") << QByteArray("\0[S]\nk=v\n", 9) << "S"
                                              << "k"
                                              << "default";
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "k"
                                    << "default";
    }

    // Goes through a real file, so that finding the encoding and splitting the lines are tested
    // together with the lookup.
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        WriteBytes(path(), content);
        QCOMPARE(ProfileFile(path()).Read(section, key, QStringLiteral("default")), expected);
    }

    // Why a file cannot be read whole; a file with a NUL byte is read but never
    // written, so that the byte does not pass for text.
    void readProblems_data()
    {
        using Kind = ProfileReadProblem::Kind;
        // The kind travels as an int, which QTest stores and prints without knowing the enum.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qsizetype>("line");
        QTest::newRow("absent") << QByteArray() << false << int(Kind::None) << qsizetype(0);
        QTest::newRow("text") << QByteArray("[S]\nk=v\n") << false << int(Kind::None) << qsizetype(0);
        QTest::newRow("folder") << QByteArray() << true << int(Kind::NotAFile) << qsizetype(0);
        QTest::newRow("NUL on line 3, CRLF")
            << QByteArray("[S]\r\nk=v\r\n;\0\r\n", 14) << false << int(Kind::NulByte) << qsizetype(3);
        QTest::newRow("NUL on line 2, CR") << QByteArray("[S]\rk=\0\r", 8) << false << int(Kind::NulByte) << qsizetype(2);
        // In UTF-16 each ASCII character has a zero byte of its own, so only a whole NUL character
        // may count. The _qs literal carries its length and keeps the NUL inside it.
        QTest::newRow("NUL on line 1, UTF-16") << Utf16(u"[S]\0\nk=v\n"_qs, QStringConverter::Utf16LE, "\xFF\xFE") << false
                                               << int(Kind::NulByte) << qsizetype(1);
    }

    // Loads the file for its problem and then tries a write, which ties the two together: a file
    // that cannot be read whole must not be replaced, or what was not understood would be lost.
    void readProblems()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        QFETCH(int, kind);
        QFETCH(qsizetype, line);
        if (folder)
            QVERIFY(QDir(m_folder.path()).mkdir(u"test.ini"_qs));
        else if (!content.isEmpty())
            WriteBytes(path(), content);
        // A failed check returns from the test at once, so the folder is removed by a guard. Left
        // behind, it would stand where later rows put their file. In rows without a folder the
        // call does nothing.
        const auto removeFolder = qScopeGuard([&] { QDir(m_folder.path()).rmdir(u"test.ini"_qs); });
        ProfileReadProblem problem;
        ProfileFile(path()).Load(&problem);
        QCOMPARE(int(problem.What), kind);
        QCOMPARE(problem.Line, line);
        // Covers the absent file as well, where the write creates it.
        const bool writable = kind == int(ProfileReadProblem::Kind::None);
        QCOMPARE(WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"w"_qs}}), writable);
        // A folder has no bytes to compare; its row ends with the refused write.
        if (!writable && !folder)
            QCOMPARE(ReadBytes(path()), content);
    }

    // Of 3000 characters 2047 are read and the other 953 dropped, without falling back to the
    // default.
    void valuesAreCutTo2047Characters()
    {
        WriteBytes(path(), "[S]\nk=" + QByteArray(3000, 'a') + "\n");
        QCOMPARE(ProfileFile(path()).Read(u"S"_qs, u"k"_qs, QString()), QString(2047, u'a'));
    }

    void absentOrUnusableFilesGiveTheDefault()
    {
        QCOMPARE(ProfileFile(path()).Read(u"S"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
        // A folder now has the file's name, which must give the default on reading and a refusal
        // on writing. It is removed at the end because init() removes files only.
        QVERIFY(QDir(m_folder.path()).mkdir(u"test.ini"_qs));
        QCOMPARE(ProfileFile(path()).Read(u"S"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
        QVERIFY(!WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"v"_qs}}));
        QVERIFY(QDir(m_folder.path()).rmdir(u"test.ini"_qs));
    }

    // An empty "before" means that there is no file yet. "after" is then given in UTF-8 with LF,
    // and writes() passes it through NewFileBytes to get what a new file holds on this system.
    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray() << "S"
                                  << "k"
                                  << "v" << QByteArray("[S]\nk=v\n");
        // "s" and "K" find [S] and "k", whose own spelling stays in the file. Only what follows
        // "=" is replaced, so "k = old" becomes "k =new": the blank before the sign stays, the one
        // after it goes.
        QTest::newRow("replace keeps comments and order")
            << QByteArray("; head\n[A]\nx=1\n[S]\n; note\nk = old\nz=2\n") << "s"
            << "K"
            << "new" << QByteArray("; head\n[A]\nx=1\n[S]\n; note\nk =new\nz=2\n");
        // The new key goes right behind the last key of its section, before the blank line that
        // sets off the next section.
        QTest::newRow("new key after last key") << QByteArray("[S]\na=1\n\n[T]\nb=2\n") << "S"
                                                << "k"
                                                << "v" << QByteArray("[S]\na=1\nk=v\n\n[T]\nb=2\n");
        QTest::newRow("new section at end, CRLF kept") << QByteArray("[A]\r\nx=1\r\n") << "S"
                                                       << "k"
                                                       << "v" << QByteArray("[A]\r\nx=1\r\n[S]\r\nk=v\r\n");
        QTest::newRow("CR kept") << QByteArray("[S]\rk=1\r") << "S"
                                 << "k"
                                 << "2" << QByteArray("[S]\rk=2\r");
        // The last line has to be ended first, or the file would read "k=1j=2".
        QTest::newRow("no final line end") << QByteArray("[S]\nk=1") << "S"
                                           << "j"
                                           << "2" << QByteArray("[S]\nk=1\nj=2\n");
        QTest::newRow("empty value stays a key") << QByteArray("[S]\nk=1\n") << "S"
                                                 << "k"
                                                 << "" << QByteArray("[S]\nk=\n");
        // The quotes are not at both ends and ";" starts a comment only at the start of a line, so
        // the value needs no quoting.
        QTest::newRow("value as typed") << QByteArray() << "S"
                                        << "k"
                                        << "a \"b\" ; c" << QByteArray("[S]\nk=a \"b\" ; c\n");
        // The reader takes blanks off the ends of a value, so unquoted this would come back as
        // "/media".
        QTest::newRow("leading blank quoted") << QByteArray() << "S"
                                              << "k"
                                              << " /media" << QByteArray("[S]\nk=\" /media\"\n");
        QTest::newRow("trailing blank quoted") << QByteArray() << "S"
                                               << "k"
                                               << "/media " << QByteArray("[S]\nk=\"/media \"\n");
        QTest::newRow("tab quoted") << QByteArray() << "S"
                                    << "k"
                                    << "\t/m" << QByteArray("[S]\nk=\"\t/m\"\n");
        QTest::newRow("one blank quoted") << QByteArray() << "S"
                                          << "k"
                                          << " " << QByteArray("[S]\nk=\" \"\n");
        // The reader takes off one pair of quotes. A value with a pair of its own gets a second
        // one around it, and ""/m"" reads back as "/m" with its quotes.
        QTest::newRow("outer double quotes quoted") << QByteArray() << "S"
                                                    << "k"
                                                    << "\"/m\"" << QByteArray("[S]\nk=\"\"/m\"\"\n");
        // The added pair is of double quotes here too. Only the outer pair is taken off on
        // reading, so the single quotes survive.
        QTest::newRow("outer single quotes quoted") << QByteArray() << "S"
                                                    << "k"
                                                    << "'/m'" << QByteArray("[S]\nk=\"'/m'\"\n");
        QTest::newRow("quote inside as typed") << QByteArray() << "S"
                                               << "k"
                                               << "/a\"b'" << QByteArray("[S]\nk=/a\"b'\n");
        // A lone quote is read as it stands, as "one quote kept" shows above, so it needs no pair
        // around it.
        QTest::newRow("one quote as typed") << QByteArray() << "S"
                                            << "k"
                                            << "\"" << QByteArray("[S]\nk=\"\n");
        QTest::newRow("UTF-8 mark kept") << QByteArray("\xEF\xBB\xBF[S]\n") << "S"
                                         << "k"
                                         << "中" << QByteArray("\xEF\xBB\xBF[S]\nk=") + QStringLiteral("中").toUtf8() + "\n";
        // The stray E9 shows that the file is not UTF-8, so the new "é" is written as the one byte
        // E9 as well, not as C3 A9.
        QTest::newRow("Latin-1 kept") << QByteArray("[S]\nk=caf\xE9\n") << "S"
                                      << "j"
                                      << "é" << QByteArray("[S]\nk=caf\xE9\nj=\xE9\n");
        QTest::newRow("changed Latin-1 line stays Latin-1") << QByteArray("[S]\nk=\xE9\n") << "S"
                                                            << "k"
                                                            << "ü" << QByteArray("[S]\nk=\xFC\n");
        QTest::newRow("UTF-16LE kept") << Utf16(u"[S]\r\nk=1\r\n"_qs, QStringConverter::Utf16LE, "\xFF\xFE") << "S"
                                       << "k"
                                       << "中" << Utf16(u"[S]\r\nk=中\r\n"_qs, QStringConverter::Utf16LE, "\xFF\xFE");
        QTest::newRow("UTF-16BE kept") << Utf16(u"[S]\n"_qs, QStringConverter::Utf16BE, "\xFE\xFF") << "S"
                                       << "k"
                                       << "v" << Utf16(u"[S]\nk=v\n"_qs, QStringConverter::Utf16BE, "\xFE\xFF");
        // A file of UTF-8 and Latin-1 lines; where the system has a code page, a
        // file without a mark is in that instead (test_settings_code_page).
        if (!SystemCodePage()) {
            // "中" has no Latin-1 byte, so its line alone is UTF-8, and the old line keeps its E9.
            QTest::newRow("Latin-1 line kept, UTF-8 for other text")
                << QByteArray("[S]\nk=\xE9\n") << "S"
                << "j"
                << "中" << QByteArray("[S]\nk=\xE9\nj=") + QStringLiteral("中").toUtf8() + "\n";
            // In Latin-1 "Ã©" would be the bytes C3 A9, which read back as "é" because they are
            // valid UTF-8. The line is written in UTF-8 instead: C3 83 for "Ã" and C2 A9 for "©".
            QTest::newRow("Latin-1 that would read as UTF-8 is UTF-8")
                << QByteArray("[S]\nk=\xE9\n") << "S"
                << "j"
                << "Ã©" << QByteArray("[S]\nk=\xE9\nj=\xC3\x83\xC2\xA9\n");
        }
    }

    // Compares the bytes first and then reads the value again, so that a row also fails when its
    // quoting or encoding looks right but does not survive reading.
    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Without this condition an empty file would be made, and the row would no longer test the
        // creation of a new one.
        if (!before.isEmpty())
            WriteBytes(path(), before);
        QVERIFY(WriteValues(ProfileFile(path()), {{section, key, value}}));
        QCOMPARE(ReadBytes(path()), before.isEmpty() ? NewFileBytes(after) : after);
        // Whatever is written reads back unchanged.
        QCOMPARE(ProfileFile(path()).Read(section, key, u"absent"_qs), value);
    }

    // A UTF-8 file with one stray Latin-1 byte: each line keeps its own
    // encoding, and a write leaves every other line byte for byte.
    void oneStrayByteChangesNoOtherLine()
    {
        if (SystemCodePage())
            QSKIP("A file without a mark is in the system's code page here (test_settings_code_page)");
        const QByteArray chinesePath = QStringLiteral("/媒体").toUtf8();
        // The stray byte is in the comment, apart from the UTF-8 path. The text ends with a line
        // end, so the new section is expected as a plain addition to it.
        const QByteArray before = "; caf\xE9\n[Task1]\nFileType=*.mp4\nFrom=" + chinesePath + "\nTo=/b\n";
        WriteBytes(path(), before);
        ProfileFile file(path());
        // Checked before any write: the E9 in the first line must not make this line read as
        // Latin-1.
        QCOMPARE(file.Read(u"Task1"_qs, u"From"_qs, QString()), u"/媒体"_qs);
        QVERIFY(WriteValues(file, {{u"Task2"_qs, u"From"_qs, u"/视频"_qs}}));
        QCOMPARE(ReadBytes(path()), before + "[Task2]\nFrom=" + QStringLiteral("/视频").toUtf8() + "\n");
        QCOMPARE(file.Read(u"Task1"_qs, u"From"_qs, QString()), u"/媒体"_qs);
        QCOMPARE(file.Read(u"Task2"_qs, u"From"_qs, QString()), u"/视频"_qs);
    }

    // A file without a mark on a system with a code page: read and written in
    // it, lines it cannot have written kept byte for byte, the whole file in
    // UTF-16LE once a text is not in it; only UTF-8 beyond ASCII stays UTF-8.
    void codePageFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // With a page, a new file is UTF-16LE with CRLF from the start, even for a value in plain
        // ASCII.
        QTest::newRow("new file") << QByteArray() << "v"
                                  << Utf16(u"[S]\r\nk=v\r\n"_qs, QStringConverter::Utf16LE, "\xFF\xFE");
        // ASCII alone does not make a file UTF-8: "é" goes in as the page's byte E9. The line ends
        // stay LF, although a new file would have CRLF.
        QTest::newRow("ASCII file, its line ends") << QByteArray("[S]\nj=1\n") << "é" << QByteArray("[S]\nj=1\nk=\xE9\n");
        // C3 A9 alone could be UTF-8, but the E9 in the comment cannot, so the whole file counts
        // as being in the page and "ü" is FC. The new key goes behind "j" and before the comment.
        QTest::newRow("code page file, CRLF")
            << QByteArray("[S]\r\nj=\xC3\xA9\r\n;\xE9\r\n") << "ü" << QByteArray("[S]\r\nj=\xC3\xA9\r\nk=\xFC\r\n;\xE9\r\n");
        // The page has no character for 81, so this line cannot be decoded and encoded again; it
        // has to be carried over as bytes.
        QTest::newRow("line the page lacks kept")
            << QByteArray("[S]\r\nj=\x81\xE9\r\n") << "ü" << QByteArray("[S]\r\nj=\x81\xE9\r\nk=\xFC\r\n");
        // One text outside the page converts the whole file, as a file has one encoding here. The
        // old E9 becomes the character "é" in UTF-16LE.
        QTest::newRow("text outside the page") << QByteArray("[S]\r\nj=\xE9\r\n") << "中"
                                               << Utf16(u"[S]\r\nj=é\r\nk=中\r\n"_qs, QStringConverter::Utf16LE, "\xFF\xFE");
        // C3 A9 is valid UTF-8 beyond ASCII and nothing in the file contradicts it, so "ü" is
        // written as C3 BC.
        QTest::newRow("UTF-8 stays UTF-8") << QByteArray("[S]\nj=\xC3\xA9\n") << "ü"
                                           << QByteArray("[S]\nj=\xC3\xA9\nk=\xC3\xBC\n");
    }

    // Works on a document in memory with a page passed in, so the rules for code pages are tested
    // alike on systems that have none.
    void codePageFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // The documents are given the address of the page, so it has to outlive them.
        static const OneBytePage page;
        ProfileDocument document = before.isEmpty() ? ProfileDocument(&page) : *ProfileDocument::Parse(before, &page);
        // Whatever "j" reads as before the change, including "absent" for a new file, must be read
        // from the new bytes too. This catches a conversion that alters a line nobody set.
        const QString untouched = document.Value(u"S"_qs, u"j"_qs, u"absent"_qs);
        document.SetValue({u"S"_qs, u"k"_qs, value});
        const QByteArray bytes = document.Bytes();
        QCOMPARE(bytes, after);
        QVERIFY(document.ChangesReadBackFrom(bytes));
        QCOMPARE(ProfileDocument::Parse(bytes, &page)->Value(u"S"_qs, u"j"_qs, u"absent"_qs), untouched);
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it is, this value would end its line and add a section [Other] with a key of
        // its own.
        QTest::newRow("LF in value") << "S"
                                     << "k"
                                     << "a\n[Other]\nb=c";
        // CR alone also ends a line in these files, so it is refused like LF.
        QTest::newRow("CR in value") << "S"
                                     << "k"
                                     << "a\rb";
        QTest::newRow("NUL in value") << "S"
                                      << "k" << QString(u"a\0b"_qs);
        QTest::newRow("line break in key") << "S"
                                           << "k\nj"
                                           << "v";
        // Between brackets this name would become two headers, [S] and [T].
        QTest::newRow("line break in section") << "S]\n[T"
                                               << "k"
                                               << "v";
    }

    // The valid value comes first in the batch, so the unchanged bytes show that it was dropped
    // along with the refused one. WriteValues does not look at the outcome of SetValue and its
    // callback returns true, so the refusal has to come out of Update.
    void refusedWritesChangeNothing()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[S]\nk=1\n");
        WriteBytes(path(), before);
        QVERIFY(!WriteValues(ProfileFile(path()), {{u"S"_qs, u"fine"_qs, u"1"_qs}, {section, key, value}}));
        QCOMPARE(ReadBytes(path()), before);
    }

    void refusesMissingFolderAndReadOnlyFile()
    {
        QVERIFY(!WriteValues(ProfileFile(m_folder.filePath(u"missing/test.ini"_qs)), {{u"S"_qs, u"k"_qs, u"v"_qs}}));
        // The refused write must not have made the folder on its way.
        QVERIFY(!QFileInfo::exists(m_folder.filePath(u"missing"_qs)));

        const QByteArray before("[S]\nk=1\n");
        WriteBytes(path(), before);
        // On POSIX systems replacing a file asks for rights on its folder, not on the file, so a
        // read-only file is kept only if the write looks at the file's own permissions.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(!WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        QCOMPARE(ReadBytes(path()), before);
        // Made writable again so that init() can remove it; Windows does not delete read-only
        // files.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void keepsPermissionsAndWritesThroughLinks()
    {
        if (!PosixFileSystem())
            QSKIP("Windows makes shortcuts, not symbolic links, for programs without privileges");
        const QString target = m_folder.filePath(u"real.ini"_qs);
        WriteBytes(target, "[S]\nk=1\n");
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(target, mode));
        QVERIFY(QFile::link(target, path()));
        QVERIFY(WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        // Renaming a new file over the path would put a regular file in place of the link and
        // leave the target with its old text.
        QVERIFY(QFileInfo(path()).isSymLink());
        QCOMPARE(ReadBytes(target), QByteArray("[S]\nk=2\n"));
        // Qt also reports the rights of the current user, which were not part of the mode set
        // above, so they are masked out before the comparison.
        QCOMPARE(QFileInfo(target).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
        // init() removes only the link at path(), not the file it leads to.
        QFile::remove(target);
    }

    // Each link of a chain stays a link, and the file at its end is the one written.
    void writesThroughAChainOfLinks()
    {
        if (!PosixFileSystem())
            QSKIP("Windows makes shortcuts, not symbolic links, for programs without privileges");
        const QString target = m_folder.filePath(u"chain-real.ini"_qs);
        const QString middle = m_folder.filePath(u"chain-middle.ini"_qs);
        WriteBytes(target, "[S]\nk=1\n");
        QVERIFY(QFile::link(u"chain-real.ini"_qs, middle)); // relative, as users often make them
        // This link is absolute while the next one is relative, so the chain tests both ways of
        // resolving a target.
        QVERIFY(QFile::link(middle, path()));
        QVERIFY(WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        QVERIFY(QFileInfo(path()).isSymLink());
        QVERIFY(QFileInfo(middle).isSymLink());
        QCOMPARE(ReadBytes(target), QByteArray("[S]\nk=2\n"));
        // The lock lies beside the file at the end of the chain, so writers that come by different
        // links meet at the same lock.
        QVERIFY(QFileInfo::exists(target + u".lock"_qs));
        QFile::remove(middle);
        QFile::remove(target);
        QFile::remove(target + u".lock"_qs);
    }

    // A link whose target passes a linked folder and then "..": the file
    // written is the one the system opens through the link, not the one the
    // target's text names when ".." is taken away with the folder before it.
    void writesWhereALinkThroughALinkedFolderLeads()
    {
        if (!PosixFileSystem())
            QSKIP("Windows makes shortcuts, not symbolic links, for programs without privileges");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir top(root.path());
        QVERIFY(top.mkpath(u"settings"_qs) && top.mkpath(u"elsewhere/deep"_qs));
        const QString real = top.filePath(u"elsewhere/real.ini"_qs);
        WriteBytes(real, "[S]\nk=1\n");
        // The system follows settings/deep to elsewhere/deep, and ".." from there is elsewhere, so
        // the link made below opens elsewhere/real.ini. Shortening "deep/../real.ini" as text
        // would give settings/real.ini, which must not appear.
        QVERIFY(QFile::link(u"../elsewhere/deep"_qs, top.filePath(u"settings/deep"_qs)));
        const QString link = top.filePath(u"settings/Config.ini"_qs);
        QVERIFY(QFile::link(u"deep/../real.ini"_qs, link));
        QVERIFY(WriteValues(ProfileFile(link), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        QCOMPARE(ReadBytes(real), QByteArray("[S]\nk=2\n"));
        QCOMPARE(ProfileFile(link).Read(u"S"_qs, u"k"_qs, {}), u"2"_qs);
        QVERIFY(!QFileInfo::exists(top.filePath(u"settings/real.ini"_qs)));
    }

    // A lock file that is not a regular file is refused: nothing is made at
    // the end of a link and the settings stay as they are.
    void refusesALockThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_qs;
        if (!PosixFileSystem())
            return;
        QTest::newRow("dangling link") << u"dangling"_qs;
        QTest::newRow("link to a file") << u"link"_qs;
        QTest::newRow("named pipe") << u"fifo"_qs;
    }

    // Puts one kind of obstacle at the lock's name and expects the write to fail with its warning,
    // leaving both the settings and the end of the link alone.
    void refusesALockThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"Config.ini"_qs);
        const QString lock = file + u".lock"_qs;
        const QString elsewhere = folder.filePath(u"elsewhere"_qs);
        WriteBytes(file, "[S]\nk=1\n");
        if (kind == u"dangling"_qs) {
            // Nothing exists at the target, so opening the lock through the link to create it
            // would make a file there.
            QVERIFY(QFile::link(elsewhere, lock));
        } else if (kind == u"link"_qs) {
            // The text lets the last check see whether the file behind the link was emptied or
            // written.
            WriteBytes(elsewhere, "mine");
            QVERIFY(QFile::link(elsewhere, lock));
        } else if (kind == u"folder"_qs) {
            QVERIFY(QDir(folder.path()).mkdir(u"Config.ini.lock"_qs));
        } else {
            // Opening a pipe can block until its other end is opened, so the refusal must not
            // depend on such an open returning.
            QCOMPARE(QProcess::execute(u"mkfifo"_qs, {lock}), 0);
        }
        // Has a name so that it lasts to the end of the test; an unnamed object would be gone
        // after its own statement.
        const NoLockWaiting noWaiting;
        // Has to be announced before the write. QTest then also fails the test if this exact
        // message does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(u"Not written: the lock file "_qs + lock +
                                        u" is not a regular file (a link, a folder or a device); remove it"_qs));
        QVERIFY(!WriteValues(ProfileFile(file), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        QCOMPARE(ReadBytes(file), QByteArray("[S]\nk=1\n"));
        // Only the row "link" made this file itself; in the others its presence would mean that
        // the write had created it.
        QCOMPARE(QFileInfo::exists(elsewhere), kind == u"link"_qs);
        if (kind == u"link"_qs)
            QCOMPARE(ReadBytes(elsewhere), QByteArray("mine"));
    }

    // "A" is named again after "B", and its second key still joins the first [A] instead of
    // opening another section.
    void writesManyValuesAsOne()
    {
        QVERIFY(WriteValues(ProfileFile(path()),
                            {{u"A"_qs, u"x"_qs, u"1"_qs}, {u"B"_qs, u"y"_qs, u"2"_qs}, {u"A"_qs, u"z"_qs, u"3"_qs}}));
        QCOMPARE(ReadBytes(path()), NewFileBytes("[A]\nx=1\nz=3\n[B]\ny=2\n"));
    }

    // The 8 bytes of text and 50 MiB of filler make 52,428,808 bytes. The key at the very start is
    // not read either: the size rules out the file as a whole, not just the part beyond a limit.
    void hugeFileIsNeitherReadNorRewritten()
    {
        QByteArray huge("[S]\nk=v\n");
        huge += QByteArray(qsizetype{50} * 1024 * 1024, 'x');
        WriteBytes(path(), huge);
        QCOMPARE(ProfileFile(path()).Read(u"S"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
        QVERIFY(!WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"w"_qs}}));
        QCOMPARE(QFileInfo(path()).size(), huge.size());
    }

    // A change waits for the lock that another writer holds, and fails when it
    // does not get it in time; reading never waits.
    void writersWaitForTheLock()
    {
        WriteBytes(path(), "[S]\nk=1\n");
        const NoLockWaiting noWaiting;
        {
            // Held for this block only; its end releases the lock, which the write after the block
            // depends on.
            FileLock other(path() + u".lock"_qs);
            QVERIFY(other.TryLock(std::chrono::milliseconds(0)));
            QVERIFY(!WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
            // Reading gives the old value while the lock is held, so a reader does not depend on
            // writers letting go.
            QCOMPARE(ProfileFile(path()).Read(u"S"_qs, u"k"_qs, QString()), u"1"_qs);
            // A second object in the same process is refused as well, so the lock also holds
            // between writers within one program.
            FileLock third(path() + u".lock"_qs);
            QVERIFY(!third.TryLock(std::chrono::milliseconds(0)));
        }
        QVERIFY(WriteValues(ProfileFile(path()), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        QCOMPARE(ReadBytes(path()), QByteArray("[S]\nk=2\n"));
    }

    // Temporary files that killed writers left are removed by the next write;
    // names that only look like them are someone else's and stay.
    void leftoverTemporariesAreRemoved()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"Config.ini"_qs);
        // A dot, the file's name, ".tmp-" and twelve lower-case hex digits make a name of ours.
        const QStringList ours{u".Config.ini.tmp-0123456789ab"_qs, u".Config.ini.tmp-fedcba987654"_qs};
        // Each of these misses the pattern in one way or another: no leading dot, no hex digits,
        // something after the digits, or the name of another file.
        QStringList others{u"Config.ini.backup"_qs, u"Config.ini.a1B2c3"_qs, u".Config.ini.tmp-notes"_qs,
                           u".Config.ini.tmp-0123456789ab.txt"_qs, u".other.ini.tmp-0123456789ab"_qs};
        // On Windows this is the name of ours[0]: names there differ not by case alone.
        if (PosixFileSystem())
            others.append(u".Config.ini.tmp-0123456789AB"_qs);
        for (const QString &name : ours + others)
            WriteBytes(folder.filePath(name), "x");
        QVERIFY(IsTemporaryNameFor(ours[0], u"Config.ini"_qs));
        QVERIFY(WriteValues(ProfileFile(file), {{u"S"_qs, u"k"_qs, u"v"_qs}}));
        // The lock file stays after a write and so belongs to the expected list. Listing the
        // folder needs QDir::Hidden, as names with a leading dot are hidden on POSIX systems.
        QStringList expected = others + QStringList{u"Config.ini"_qs, u"Config.ini.lock"_qs};
        expected.sort();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // A writer is killed again and again in the middle of its writes; a reader
    // must find a whole generation every time, never a torn file, and the next
    // write leaves nothing of the killed writers behind.
    void readersNeverSeeAHalfWrittenFile()
    {
        QTemporaryDir folder;
        // Copies go into a folder of their own, so that the list of files at the end shows only
        // what the writers left.
        QTemporaryDir snapshots;
        const QString file = folder.filePath(u"Config.ini"_qs);
        // The program is expected in the same folder as this test.
        const QString writer = QCoreApplication::applicationDirPath() + u"/profile_writer"_qs;
        auto *random = QRandomGenerator::global();
        int generationsSeen = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess process;
            // With the file as its only argument the writer goes on until it is killed, counting
            // its generations from 1 again in each round.
            process.start(writer, {file});
            QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
            // Killed while writing generation killAt: its "begin" line comes before the write.
            const int killAt = 1 + static_cast<int>(random->bounded(4u));
            int begun = 0;
            // Lines already received are used up before waiting, since a wait is for new data. If
            // none comes within 10 seconds the loop ends early, and the comparison of begun with
            // killAt below reports it.
            while (begun < killAt && (process.canReadLine() || process.waitForReadyRead(10000))) {
                if (process.readLine().startsWith("begin"))
                    ++begun;
                // Looks at the file while the writer is still running, so that readings fall at
                // many points of a write.
                const QString torn = tornGeneration(file, snapshots.filePath(u"copy.ini"_qs), generationsSeen);
                QVERIFY2(torn.isEmpty(), qPrintable(torn));
            }
            // A killed process cannot clean up, so its temporary file may be left behind for the
            // last write to remove.
            process.kill();
            process.waitForFinished();
            QCOMPARE(begun, killAt);
            const QString torn = tornGeneration(file, snapshots.filePath(u"copy.ini"_qs), generationsSeen);
            QVERIFY2(torn.isEmpty(), qPrintable(torn));
        }
        // Empty snapshots pass as "nothing yet", so without this the test could succeed without
        // having judged a single generation.
        QVERIFY(generationsSeen > 0);
        // Also shows that a killed writer does not leave the lock held.
        QVERIFY(WriteValues(ProfileFile(file), {{u"Head"_qs, u"gen"_qs, u"last"_qs}}));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{u"Config.ini"_qs, u"Config.ini.lock"_qs}));
    }

private:
    // What is wrong with the file the writer leaves at this moment; empty when
    // it holds one whole generation or nothing yet.
    static QString tornGeneration(const QString &file, const QString &copy, int &generationsSeen)
    {
        // Copy the bytes once so that head and tail come from the same file.
        const QByteArray snapshot = ReadBytes(file);
        // Before the first replacement is complete there is no content to judge, so this is
        // neither torn nor counted.
        if (snapshot.isEmpty())
            return {};
        WriteBytes(copy, snapshot);
        ProfileFile copied(copy);
        const QString head = copied.Read(u"Head"_qs, u"gen"_qs, QString());
        const QString tail = copied.Read(u"Tail"_qs, u"gen"_qs, QString());
        // "k499" is the last of the 500 body lines, so it stands next to the tail. For generation
        // 7 it must hold 1000 times "x" and then "7", which is 1001 characters and below the 2047
        // at which reading cuts a value.
        if (head.isEmpty() || tail != head || copied.Read(u"Body"_qs, u"k499"_qs, QString()) != QString(1000, u'x') + head)
            return u"torn: head "_qs + head + u", tail "_qs + tail;
        // Counts whole snapshots, not different generations: the same one may be counted several
        // times.
        ++generationsSeen;
        return {};
    }
};

// Makes a QCoreApplication without a GUI, which applicationDirPath() needs to find the writer.
QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_ProfileFile.moc"
