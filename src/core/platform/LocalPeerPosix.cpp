#include "core/platform/LocalPeer.h"

#include <QLocalSocket>

#include <sys/socket.h>

bool LocalPeerIsProcess(const QLocalSocket &socket, qint64 processId)
{
    // The system's record of who listened, taken when the connection was made.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return processId != 0 && peer.pid == processId;
}
