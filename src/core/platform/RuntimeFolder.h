#pragma once

#include <QString>

// The user's private folder for lock files and sockets: the same for every
// process of the user, whatever its environment says, so that programs
// started from a session, a service manager or a plain shell find each
// other. It is /run/user/<uid> where the login manager made it, else
// /tmp/tovrane-<uid>, made when missing. Either must be a real folder, not a
// link, owned by the user and closed to everyone else; empty, with the
// reason in problem, when none is.
QString UserRuntimeFolder(QString &problem);

// A name for a folder that is the same however it is reached (through a
// link, a bind mount or another spelling): its device and inode. Empty, with
// the reason in problem, when the folder cannot be examined.
QString FolderIdentity(const QString &folder, QString &problem);
