// Start at login and the settings home as Windows keeps them: the value in the
// user's Run key read back as Windows reads it at login, and the folder of
// the roaming application data; a settings file replaced while a reader
// holds it open, which Windows refuses until the reader closes it.

#include "core/platform/Autostart.h"
#include "core/platform/FileReplace.h"
#include "core/platform/SettingsHome.h"

#include <QDir>
#include <QtTest>

#include <future>
#include <optional>
#include <string>

#include <windows.h>
// shellapi.h needs what windows.h defines.
#include <shellapi.h>

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr const wchar_t *RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t *RunValueName = L"Tovrane";

// The value of the Run key that starts Tovrane, if there is one.
std::optional<QString> RunValue()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, RunValueName, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, RunValueName, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(text.c_str());
}

void SetRunValue(const std::optional<QString> &value)
{
    if (!value) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey, RunValueName);
        return;
    }
    const std::wstring text = value->toStdWString();
    RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, RunValueName, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The arguments Windows makes of a command line when it starts the program.
QStringList SplitCommandLine(const QString &line)
{
    int count = 0;
    const std::wstring text = line.toStdWString();
    LPWSTR *arguments = CommandLineToArgvW(text.c_str(), &count);
    QStringList split;
    for (int i = 0; i < count; ++i)
        split << QString::fromWCharArray(arguments[i]);
    LocalFree(arguments);
    return split;
}
} // namespace

class TestWindowsConventions : public QObject {
    Q_OBJECT

    std::optional<QString> m_userRunValue;

private slots:
    // A machine's own start at login is kept through the tests.
    void initTestCase()
    {
        m_userRunValue = RunValue();
        SetRunValue(std::nullopt);
    }

    void cleanupTestCase() { SetRunValue(m_userRunValue); }

    void startAtLoginWritesTheRunValue_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("installed for the user") << u"C:/Users/ann/AppData/Local/Programs/Tovrane/tovrane.exe"_qs;
        QTest::newRow("blanks and Chinese") << u"D:/我的 程序/Tovrane 新/tovrane.exe"_qs;
        QTest::newRow("what a shell would read") << u"C:/Tools & more/100%USERNAME%/^x/tovrane.exe"_qs;
    }

    // Windows gets back the program's path as one argument, then the options.
    void startAtLoginWritesTheRunValue()
    {
        QFETCH(QString, program);
        QVERIFY(!StartsAtLogin());
        QVERIFY(SetStartAtLogin(true, program));
        QVERIFY(StartsAtLogin());
        const std::optional<QString> value = RunValue();
        QVERIFY(value);
        QCOMPARE(SplitCommandLine(*value),
                 (QStringList{QDir::toNativeSeparators(program), u"--settings-home"_qs, u"--in-tray"_qs}));
        QVERIFY(SetStartAtLogin(false, program));
        QVERIFY(!StartsAtLogin());
        QVERIFY(!RunValue());
    }

    // A path that cannot be quoted as one argument writes nothing.
    void startAtLoginRefusesAPathItCannotQuote_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("quote") << u"C:/a\"b/tovrane.exe"_qs;
        QTest::newRow("line break") << u"C:/a\nb/tovrane.exe"_qs;
    }

    void startAtLoginRefusesAPathItCannotQuote()
    {
        QFETCH(QString, program);
        QVERIFY(!SetStartAtLogin(true, program));
        QVERIFY(!RunValue());
    }

    // A reader holds the file open the way Qt opens files, which keeps a
    // replacing rename out: the writer tries again until the reader has
    // closed it, instead of failing the write.
    void replacingWaitsForAReaderToClose()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Config.ini"));
        QVERIFY(ReplaceFileContents(path, "[Interval]\r\nHour=00\r\n"));
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        std::future<bool> written = std::async(std::launch::async,
                                               [path] { return ReplaceFileContents(path, "[Interval]\r\nHour=01\r\n"); });
        // The new bytes are written and wait beside the file for the reader.
        const auto waiting = [&] {
            return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() == 2 ||
                   written.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        QTRY_VERIFY(waiting());
        reader.close();
        QVERIFY(written.get());
        QCOMPARE(ReadAll(path), QByteArray("[Interval]\r\nHour=01\r\n"));
    }

    void settingsHomeIsInTheRoamingApplicationData()
    {
        const QString roaming = qEnvironmentVariable("APPDATA");
        QVERIFY(!roaming.isEmpty());
        QCOMPARE(QDir::toNativeSeparators(SettingsHomeFolder()), roaming + u"\\Tovrane"_qs);
    }
};

QTEST_GUILESS_MAIN(TestWindowsConventions)
#include "tst_WindowsConventions.moc"
