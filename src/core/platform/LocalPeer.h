#pragma once

#include <QtGlobal>

class QLocalSocket;

// Whether the program at the other end of a connected local socket is the
// process processId. A socket's name can be taken first by another program
// (on Windows a named pipe's name is the machine's, not the user's): only the
// process that holds a lock is to be believed about what the lock guards.
bool LocalPeerIsProcess(const QLocalSocket &socket, qint64 processId);
