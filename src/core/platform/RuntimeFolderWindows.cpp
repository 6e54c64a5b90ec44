/*
 * Makes and checks the user's folder under LOCALAPPDATA, identifies folders by volume and file
 * index, and builds pipe names from the user's security identifier. Failing Windows calls are
 * turned into problem texts from the thread's last error, so the text has to be made before
 * another call can replace that error.
 */
#include "core/platform/RuntimeFolder.h"

#include <QDir>

#include <windows.h>

#include <sddl.h>

namespace {

QString SystemErrorText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System messages end in a line break, which trimmed() removes. When there is no message, the
    // number stands in for it and text is still null, which LocalFree accepts.
    QString result = length == 0 ? QStringLiteral("error %1").arg(error) : QString::fromWCharArray(text, length).trimmed();
    ::LocalFree(text);
    return result;
}

QString FailureOf(const QString &path)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), SystemErrorText(::GetLastError()));
}

// The user's security identifier, as text (S-1-5-21-...); empty when unknown.
QString UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first call has no buffer and only reports the size needed; the second fills the buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(static_cast<qsizetype>(size), '\0');
    QString sid;
    wchar_t *text = nullptr;
    // User.Sid points into buffer itself, so the buffer must live until the identifier has been
    // converted to text.
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

} // namespace

QString UserRuntimeFolder(QString &problem)
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        problem = QStringLiteral("LOCALAPPDATA names no folder");
        return {};
    }
    QString folder = QDir::cleanPath(base + QStringLiteral("/Tovrane"));
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    // A folder left by an earlier run is fine. A plain file of that name gives the same error,
    // which is why the attributes are looked at next. Only the last folder of the path is made, so
    // the base must exist.
    if (!::CreateDirectoryW(native.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        problem = QStringLiteral("cannot make ") + FailureOf(folder);
        return {};
    }
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        problem = FailureOf(folder);
        return {};
    }
    // The attributes are those of a link or junction itself, not of its target, so one that leads
    // to a real folder is refused too.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = QStringLiteral("%1 is not a folder of its own").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    return folder;
}

QString FolderIdentity(const QString &folder, QString &problem)
{
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    // A folder opens only with backup semantics; reading its attributes needs no more access.
    HANDLE handle = ::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = FailureOf(folder);
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    // Must come before CloseHandle, which could change the last error that FailureOf reads.
    if (!known)
        problem = FailureOf(folder);
    ::CloseHandle(handle);
    if (!known)
        return {};
    // The high half is widened before the shift, as a DWORD has only 32 bits: high 1 and low 2
    // give 100000002 in hexadecimal.
    return IdentityOf(information.dwVolumeSerialNumber,
                      (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

// The runtime folder plays no part here, since pipe names do not lie in a folder of the file
// system.
QString UserLocalSocketName(const QString &, const QString &name)
{
    const QString sid = UserSid();
    return sid.isEmpty() ? name : sid + u'-' + name;
}
