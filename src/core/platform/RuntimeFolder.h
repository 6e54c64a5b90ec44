#pragma once

#include <QString>

// The user's private folder for lock files and sockets: the same for every
// process of the user, whatever its environment says, so that programs
// started from a session, a service manager or a plain shell find each
// other, and the same as the movers' (OpenRuntimeFolder). It is
// /run/user/<uid> where the login manager made it, else
// .cache/tovrane/runtime in the user's home (from the password database),
// made when missing. Only a home that cannot hold it (missing, not a folder,
// not writable) leaves it to /tmp/tovrane-<uid>, which another user could
// make first. Each must be a real folder, not a link,
// owned by the user and closed to everyone else; empty, with the reason in
// problem, when none is. On Windows it is %LOCALAPPDATA%\Tovrane,
// made when missing, in the user's profile that only the user may enter; it
// must be a real folder, not a link.
QString UserRuntimeFolder(QString &problem);

// A name for a folder that is the same however it is reached (through a
// link, a bind mount or another spelling): its device and inode, on Windows
// its volume's serial number and its file index. Empty, with the reason in
// problem, when the folder cannot be examined.
QString FolderIdentity(const QString &folder, QString &problem);

// FolderIdentity's form: the device (on Windows the volume's serial number)
// and the file's number on it.
inline QString IdentityOf(quint64 device, quint64 file)
{
    return QString::number(device, 16) + u'-' + QString::number(file, 16);
}

// The full name of the user's local socket called name, for QLocalServer and
// QLocalSocket: a socket file in runtimeFolder; on Windows, where it is a
// named pipe in the one namespace of the machine, a name that carries the
// user's security identifier instead, so each user has a pipe of their own.
QString UserLocalSocketName(const QString &runtimeFolder, const QString &name);
