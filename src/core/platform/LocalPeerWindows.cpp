#include "core/platform/LocalPeer.h"

#include <QLocalSocket>

#include <windows.h>

bool LocalPeerIsProcess(const QLocalSocket &socket, qint64 processId)
{
    // The pipe's server end, as the system knows it: not what the server says.
    ULONG server = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Qt hands the pipe's handle over as an integer
    if (!::GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &server))
        return false;
    return processId != 0 && qint64(server) == processId;
}
