#include "core/platform/LocalPeer.h"
#include "core/scheduling/RemoteSchedule.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

// Only the process that holds a lock is believed: a local socket whose other
// end is another process is not taken for the holder's.
class LocalPeerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // A path on POSIX systems; on Windows the name of a pipe.
        m_name = m_folder.filePath(QStringLiteral("peer.socket"));
        m_server = std::make_unique<QLocalServer>();
        QVERIFY2(m_server->listen(m_name), qPrintable(m_server->errorString()));
    }
    void cleanup() { m_server.reset(); }

    void peerIsTheListeningProcess_data()
    {
        QTest::addColumn<qint64>("processId");
        QTest::addColumn<bool>("believed");
        const qint64 self = QCoreApplication::applicationPid();
        QTest::newRow("the listener") << self << true;
        QTest::newRow("another process") << self + 1 << false;
        QTest::newRow("unknown") << qint64(0) << false;
    }
    void peerIsTheListeningProcess()
    {
        QFETCH(qint64, processId);
        QFETCH(bool, believed);
        QLocalSocket socket;
        socket.connectToServer(m_name);
        QVERIFY(socket.waitForConnected(5000));
        QCOMPARE(LocalPeerIsProcess(socket, processId), believed);
    }

    // A view connects only to the process that holds the settings' lock.
    void viewConnectsOnlyToTheHolder_data() { peerIsTheListeningProcess_data(); }
    void viewConnectsOnlyToTheHolder()
    {
        QFETCH(qint64, processId);
        QFETCH(bool, believed);
        RemoteSchedule remote(m_name, processId);
        QCOMPARE(remote.Connect(std::chrono::milliseconds(5000)), believed);
    }

private:
    QTemporaryDir m_folder;
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

QTEST_GUILESS_MAIN(LocalPeerTest)
#include "tst_LocalPeer.moc"
