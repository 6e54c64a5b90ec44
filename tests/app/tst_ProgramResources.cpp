// What Windows reads from each program file of the build before it starts it
// or shows it: the manifest's execution level, the version record and the
// icon. A program that asks for more than its user's rights gets a consent
// prompt at every start, shuts out standard users and is never started from
// the Run key at login; Tovrane runs the tasks of a Config.ini that any user
// may write, so no program of it asks for more.

#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

#include <windows.h>

namespace {

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + u"/../bin"_qs;
}

// A program file opened for its resources only, without running any of it.
using ResourceModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;

ResourceModule OpenResources(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    return {LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), &FreeLibrary};
}

QByteArray Resource(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void *bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    return bytes != nullptr
               ? QByteArray(static_cast<const char *>(bytes), static_cast<qsizetype>(SizeofResource(module, found)))
               : QByteArray();
}

BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int *>(count); // NOLINT(performance-no-int-to-ptr): the callback's context is the counter's address
    return TRUE;
}

int ManifestCount(HMODULE module)
{
    int count = 0;
    EnumResourceNamesW(module, RT_MANIFEST, &CountName, reinterpret_cast<LONG_PTR>(&count));
    return count;
}

struct ExecutionLevel {
    QString Level;
    QString UiAccess;
};

// Every execution level the manifest asks for, whatever namespace prefix it uses.
std::vector<ExecutionLevel> ExecutionLevels(const QByteArray &manifest, QString *error)
{
    std::vector<ExecutionLevel> levels;
    QXmlStreamReader reader(manifest);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"requestedExecutionLevel")
            levels.push_back(
                {reader.attributes().value(u"level"_qs).toString(), reader.attributes().value(u"uiAccess"_qs).toString()});
    }
    if (reader.hasError())
        *error = reader.errorString();
    return levels;
}

// The value at path of a version record, or null.
const void *VersionValue(const std::vector<char> &record, const wchar_t *path)
{
    void *value = nullptr;
    UINT length = 0;
    if (record.empty() || !VerQueryValueW(record.data(), path, &value, &length) || length == 0)
        return nullptr;
    return value;
}

// The version record as GetFileVersionInfo reads it.
class VersionRecord {
public:
    explicit VersionRecord(const QString &path)
    {
        const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
        const DWORD size = GetFileVersionInfoSizeW(name.c_str(), nullptr);
        m_bytes.resize(size);
        if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, m_bytes.data()))
            m_bytes.clear();
    }

    bool Present() const { return !m_bytes.empty(); }

    // The file version of the fixed part, as four numbers with dots.
    QString FixedFileVersion() const
    {
        const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(VersionValue(m_bytes, L"\\"));
        if (fixed == nullptr || fixed->dwSignature != 0xFEEF04BD)
            return {};
        return u"%1.%2.%3.%4"_qs.arg(HIWORD(fixed->dwFileVersionMS))
            .arg(LOWORD(fixed->dwFileVersionMS))
            .arg(HIWORD(fixed->dwFileVersionLS))
            .arg(LOWORD(fixed->dwFileVersionLS));
    }

    // A text of the string table of the record's first translation.
    QString Text(const QString &key) const
    {
        const auto *translation = static_cast<const WORD *>(VersionValue(m_bytes, L"\\VarFileInfo\\Translation"));
        if (translation == nullptr)
            return {};
        const QString path =
            u"\\StringFileInfo\\%1%2\\"_qs.arg(translation[0], 4, 16, QChar(u'0')).arg(translation[1], 4, 16, QChar(u'0')) +
            key;
        const auto *text = static_cast<const wchar_t *>(VersionValue(m_bytes, path.toStdWString().c_str()));
        return text != nullptr ? QString::fromWCharArray(text) : QString();
    }

private:
    std::vector<char> m_bytes;
};

} // namespace

class ProgramResources : public QObject {
    Q_OBJECT

private slots:
    // Every program file of the build is checked, so that a new program
    // cannot ship without the resources; the three known ones must be there.
    void initTestCase()
    {
        const QStringList programs = QDir(ProgramFolder()).entryList({u"*.exe"_qs}, QDir::Files);
        for (const QString &name : {u"tovrane.exe"_qs, u"tovrane-service.exe"_qs, u"tovrane-move.exe"_qs})
            QVERIFY2(programs.contains(name), qPrintable(name + u" is not in "_qs + ProgramFolder()));
    }

    void programRunsWithItsUsersRights_data() { addProgramRows(); }
    void programRunsWithItsUsersRights()
    {
        QFETCH(QString, path);
        const ResourceModule module = OpenResources(path);
        QVERIFY2(module != nullptr, qPrintable(u"cannot open "_qs + path));
        QCOMPARE(ManifestCount(module.get()), 1);
        const QByteArray manifest = Resource(module.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
        QVERIFY2(!manifest.isEmpty(), "no manifest of resource number 1, the one Windows reads when it starts a program");
        QString error;
        const std::vector<ExecutionLevel> levels = ExecutionLevels(manifest, &error);
        QVERIFY2(error.isEmpty(), qPrintable(u"the manifest is no well-formed XML: "_qs + error));
        QCOMPARE(levels.size(), 1U);
        QCOMPARE(levels.front().Level, u"asInvoker"_qs);
        QCOMPARE(levels.front().UiAccess, u"false"_qs);
    }

    void programCarriesVersionRecordAndIcon_data() { addProgramRows(); }
    void programCarriesVersionRecordAndIcon()
    {
        QFETCH(QString, path);
        const VersionRecord record(path);
        QVERIFY2(record.Present(), qPrintable(u"no version record in "_qs + path));
        const QString version = QString::fromLatin1(TovraneVersion);
        QCOMPARE(record.FixedFileVersion(), version);
        QCOMPARE(record.Text(u"FileVersion"_qs), version);
        QCOMPARE(record.Text(u"ProductVersion"_qs), version);
        QCOMPARE(record.Text(u"ProductName"_qs), u"Tovrane"_qs);
        QCOMPARE(record.Text(u"OriginalFilename"_qs), QFileInfo(path).fileName());
        QVERIFY(!record.Text(u"CompanyName"_qs).isEmpty());
        QVERIFY(!record.Text(u"FileDescription"_qs).isEmpty());

        const ResourceModule module = OpenResources(path);
        QVERIFY2(module != nullptr, qPrintable(u"cannot open "_qs + path));
        QVERIFY2(!Resource(module.get(), L"MAINICON", RT_GROUP_ICON).isEmpty(), "no icon MAINICON");
    }

private:
    static void addProgramRows()
    {
        QTest::addColumn<QString>("path");
        const QDir folder(ProgramFolder());
        for (const QString &name : folder.entryList({u"*.exe"_qs}, QDir::Files))
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
};

QTEST_GUILESS_MAIN(ProgramResources)
#include "tst_ProgramResources.moc"
