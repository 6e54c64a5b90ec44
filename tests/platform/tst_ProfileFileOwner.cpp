// What only POSIX systems keep of a file that is replaced: its owner, group
// and mode.
#include "ProfileWrites.h"
#include "core/platform/ProfileFile.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class ProfileFileOwnerTest : public QObject {
    Q_OBJECT

private slots:
    // A write by the superuser leaves a user's file the user's: owner, group
    // and mode stay, and the user can change it again afterwards.
    void rootKeepsTheOwnerGroupAndMode()
    {
        if (::geteuid() != 0)
            QSKIP("needs the superuser, to act as another user");
        QTemporaryDir folder;
        const QString file = folder.filePath(u"Config.ini"_qs);
        constexpr uid_t user = 65534;
        constexpr gid_t group = 65534;
        QCOMPARE(::chown(QFile::encodeName(folder.path()).constData(), user, group), 0);
        const auto writeAsUser = [&](const QString &value) {
            return QProcess::execute(u"setpriv"_qs, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs,
                                                     QCoreApplication::applicationDirPath() + u"/profile_writer"_qs, file,
                                                     u"S"_qs, u"k"_qs, value});
        };
        QCOMPARE(writeAsUser(u"1"_qs), 0);
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

        QVERIFY(WriteValues(ProfileFile(file), {{u"S"_qs, u"k"_qs, u"2"_qs}}));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(status.st_uid, user);
        QCOMPARE(status.st_gid, group);
        QCOMPARE(status.st_mode & 07777, mode_t(0640));
        QCOMPARE(writeAsUser(u"3"_qs), 0);
        QCOMPARE(ReadBytes(file), QByteArray("[S]\nk=3\n"));
    }
};

QTEST_GUILESS_MAIN(ProfileFileOwnerTest)
#include "tst_ProfileFileOwner.moc"
