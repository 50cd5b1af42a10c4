// Who is at the other end of a local socket: the console lends its port only to runs of its own
// user, and a run talks only to a console of its own user.
#include "util/PeerCredentials.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

class TestPeerCredentials : public QObject
{
    Q_OBJECT
private slots:
    void sameUserOnBothEnds();
#ifdef Q_OS_WIN
    void lendingPipeCarriesTheUsersName();
#else
    void anotherUserIsTold();
    void lendingSocketLivesInTheUsersRuntimeFolder();
#endif
};

void TestPeerCredentials::sameUserOnBothEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer server;
#ifdef Q_OS_WIN
    // A named pipe: a name in the computer's one namespace of pipes.
    QVERIFY(server.listen(QStringLiteral("rd-peer-test-%1").arg(QCoreApplication::applicationPid())));
#else
    QVERIFY(server.listen(dir.filePath(QStringLiteral("s"))));
#endif
    QLocalSocket client;
    client.connectToServer(server.fullServerName());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket* accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    QVERIFY(peerIsSameUser(accepted->socketDescriptor()));
    QVERIFY(peerIsSameUser(client.socketDescriptor()));
    QVERIFY(!peerIsSameUser(-1)); // no socket: nobody to trust
}

#ifdef Q_OS_WIN
void TestPeerCredentials::lendingPipeCarriesTheUsersName()
{
    QCOMPARE(portLendingSocketName(19248),
             QStringLiteral("remote-debugger-port-%1-19248").arg(QDir::home().dirName()));
}
#else
void TestPeerCredentials::anotherUserIsTold()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to start the peer as another user (the suite runs as root)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder anyone may enter, so that the other user reaches the socket at all.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    const QString path = dir.filePath(QStringLiteral("s"));
    QVERIFY(server.listen(path));
    // The peer: nobody (65534), connecting and waiting for the server to close.
    QProcess peer;
    peer.start(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                QStringLiteral("import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.recv(1)"), path});
    QVERIFY2(peer.waitForStarted(5000), qPrintable(peer.errorString()));
    QVERIFY2(server.waitForNewConnection(10000), peer.readAllStandardError().constData());
    QLocalSocket* accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    QVERIFY(!peerIsSameUser(accepted->socketDescriptor()));
    accepted->abort();
    QVERIFY(peer.waitForFinished(5000));
}

void TestPeerCredentials::lendingSocketLivesInTheUsersRuntimeFolder()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCOMPARE(portLendingSocketName(19248), runtime.path() + QStringLiteral("/remote-debugger-port-19248"));
}
#endif

QTEST_GUILESS_MAIN(TestPeerCredentials)
#include "tst_peer_credentials.moc"
