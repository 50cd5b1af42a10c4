// Files to and from rd-sandbox's boxes through the console's connections, byte for byte: the
// sizes around a chunk, a 3 MiB file, names a shell would read as syntax, a box without base64
// (od and printf), without md5sum, a read-only folder, a full disk, a bad network, a file that
// grows while it is read, and a cancel midway. What the box holds is read back with ordinary
// commands (md5sum, ls), apart from the transfer's own checks.
#include "session/transfer/TransferCommands.h"
#include "tests/e2e/SandboxConnections.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Milliseconds, so two minutes at most for one transfer; the wait in finish() ends as soon as the
// finished signal comes, so a quick transfer does not pay for the limit.
constexpr int kWait = 120000;

// The targets given to connection(). The direct one is a loopback address, the others are box
// numbers. What makes each box special is not set here: the sandbox is started with its own
// config, and these values have to name boxes it serves.
struct Box {
    static inline const QString direct = QStringLiteral("127.0.0.2");
    static inline const QString relay = QStringLiteral("300000041");
    static inline const QString noBase64 = QStringLiteral("300000042");
    static inline const QString noMd5sum = QStringLiteral("300000043");
    static inline const QString readOnly = QStringLiteral("300000044");
    static inline const QString smallDisk = QStringLiteral("300000045");
    static inline const QString badNetwork = QStringLiteral("300000046");
};
const QString kFolder = QStringLiteral("/data/local/tmp");

// The same size and seed give the same bytes on every run, so a failing row can be repeated
// exactly. The buffer may start uninitialized because the loop writes each byte, with values from
// 0 to 255, zeros and line feeds included.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// Gives 32 lower-case hex digits, the form md5sum prints at the start of its line, so the two can
// be compared as text.
QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Searches from the newest row back, because ordinary commands run after a transfer may have added
// rows below it. A null text means that no row belongs to a transfer.
QString lastTransferRow(const ConnectionController& c)
{
    for (int i = c.rows().count() - 1; i >= 0; --i) {
        if (c.rows().at(i).transfer)
            return c.rows().at(i).content();
    }
    return QString();
}

// A file that cannot be opened reads the same as an empty one, so callers check the transfer's
// status before they rely on these bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held before. A short write counts as a failure, so a test does not go on
// with a truncated source.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot with a _data partner once per
// row. All of them share the sandbox, its connections and the local folder, so files on a box and
// rows in a console outlast the test that made them; the tests keep apart by using different file
// names.
class TestTransferE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pushAndPullByteForByte_data();
    void pushAndPullByteForByte();
    void pullsWhatTheBoxMade();
    void namesStayNames();
    void failuresSayWhyAndLeaveNothing_data();
    void failuresSayWhyAndLeaveNothing();
    void refusesABoxWithoutMd5sum();
    void fileGrowingDuringAPull();
    void cancelMidway_data();
    void cancelMidway();
    void transferStaysOutOfTheCommands();

private:
    ConnectionController& connection(const QString& target);
    // Runs an ordinary command and returns its output once the box has answered it.
    QString run(ConnectionController& c, const QString& command);
    FileTransfer::Result finish(ConnectionController& c, FileTransfer* transfer);

    std::unique_ptr<SandboxConnections> sandbox;
    // Connections already opened, by target. The map does not own them: clearing it deletes no
    // controller.
    QMap<QString, ConnectionController*> connections;
    // Holds the sources and the pulled copies, and is removed with its contents when the test
    // object goes.
    QTemporaryDir local;
};

void TestTransferE2e::initTestCase()
{
    QVERIFY(local.isValid());
    sandbox = std::make_unique<SandboxConnections>(QStringList{QStringLiteral("--seed"), QStringLiteral("7")},
                                                   QStringLiteral(RD_TRANSFER_SANDBOX_CONFIG));
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
}

void TestTransferE2e::cleanupTestCase()
{
    // The pointers go first, so the map never refers to controllers of a sandbox that has been
    // released.
    connections.clear();
    sandbox.reset();
}

// Opens a target on its first use and hands out the same controller afterwards. QVERIFY cannot be
// used here, since it returns without a value; a connection that fails is therefore only a
// warning, and it stays in the map for later calls.
ConnectionController& TestTransferE2e::connection(const QString& target)
{
    if (!connections.contains(target)) {
        ConnectionController& c = sandbox->open(target);
        connections.insert(target, &c);
        if (!sandbox->waitConnected({&c}))
            qWarning("%s", qPrintable(sandbox->error()));
    }
    return *connections.value(target);
}

QString TestTransferE2e::run(ConnectionController& c, const QString& command)
{
    // The spy is attached before the command goes out, so the answer's signal cannot come before
    // anyone listens.
    QSignalSpy pieces(&c, &ConnectionController::pieceReceived);
    const qint32 id = c.sendCommand(command);
    // An id of 0 means the command was not accepted, as happens while a transfer runs. The text
    // returned instead of an output names the command, so it shows up in the message of a failed
    // comparison.
    if (id == 0 || !pieces.wait(20000))
        return QStringLiteral("<no answer to %1>").arg(command);
    return c.rows().outputOf(id);
}

// Waits in the event loop, which the transfer needs to make progress, then reads the outcome from
// the transfer itself.
FileTransfer::Result TestTransferE2e::finish(ConnectionController& c, FileTransfer* transfer)
{
    // A push or pull that returned null becomes an ordinary Failed result, so callers need only
    // check the status and can print the error.
    if (!transfer) {
        FileTransfer::Result none;
        none.status = FileTransfer::Status::Failed;
        none.error = QStringLiteral("<did not start>");
        return none;
    }
    QSignalSpy finished(&c, &ConnectionController::transferFinished);
    if (transfer->isRunning() || finished.isEmpty())
        finished.wait(kWait);
    return transfer->result();
}

void TestTransferE2e::pushAndPullByteForByte_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("size");
    QTest::newRow("direct, empty") << Box::direct << 0;
    QTest::newRow("direct, one byte") << Box::direct << 1;
    // The sizes sit on either side of a chunk's edge: 3072 bytes fill one chunk, 3073 leave a
    // second chunk of a single byte, and 3 MiB is exactly 1024 full chunks. The empty file has no
    // data at all but must still arrive.
    QTest::newRow("direct, one chunk") << Box::direct << 3072;
    QTest::newRow("direct, a byte over") << Box::direct << 3073;
    QTest::newRow("direct, 3 MiB") << Box::direct << 3 * 1024 * 1024;
    QTest::newRow("relay, 3 MiB") << Box::relay << 3 * 1024 * 1024;
    QTest::newRow("od and printf, 20 KB") << Box::noBase64 << 20000;
    QTest::newRow("loss, reordering, doubles, 1 MiB") << Box::badNetwork << 1024 * 1024;
}

void TestTransferE2e::pushAndPullByteForByte()
{
    QFETCH(QString, target);
    QFETCH(int, size);
    ConnectionController& c = connection(target);
    QVERIFY(c.isConnected());
    // The seed follows from the size, so rows of different sizes get different data; the two 3 MiB
    // rows write the same bytes to the same local file.
    const QByteArray bytes = randomBytes(size, quint32(size) + 3);
    const QString original = local.filePath(QStringLiteral("original-%1").arg(size));
    QVERIFY(writeAll(original, bytes));
    const QString remote = QStringLiteral("%1/copy-%2.bin").arg(kFolder).arg(size);

    const FileTransfer::Result pushed = finish(c, c.push(original, remote));
    QVERIFY2(pushed.status == FileTransfer::Status::Done, qPrintable(pushed.error));
    QCOMPARE(pushed.md5, md5Of(bytes));
    // Read before the pull starts, because transfer() then reports on the pull, as the last line
    // of this test relies on.
    const double pushSeconds = double(c.transfer()->msElapsed()) / 1000.0;
    const int pushResends = c.transfer()->resends();
    // The box's own sum is checked between the two directions. Without it, damage done by the push
    // and undone by the pull would go unnoticed.
    QVERIFY2(run(c, QStringLiteral("md5sum ") + remote).startsWith(md5Of(bytes)), "the box holds other bytes");

    const QString back = local.filePath(QStringLiteral("back-%1").arg(size));
    const FileTransfer::Result pulled = finish(c, c.pull(remote, back));
    QVERIFY2(pulled.status == FileTransfer::Status::Done, qPrintable(pulled.error));
    QCOMPARE(pulled.size, qint64(size));
    QCOMPARE(md5Of(readAll(back)), md5Of(bytes));
    qInfo("%s: push %.2f s (%d sent again), pull %.2f s (%d sent again)", QTest::currentDataTag(), pushSeconds,
          pushResends, double(c.transfer()->msElapsed()) / 1000.0, c.transfer()->resends());
}

void TestTransferE2e::pullsWhatTheBoxMade()
{
    ConnectionController& c = connection(Box::direct);
    const QString remote = kFolder + QStringLiteral("/made-on-the-box.bin");
    run(c, QStringLiteral("mkrandom %1 100001 9").arg(remote));
    // The sum is the first 32 characters of the line; the file's name follows it.
    const QString boxSum = run(c, QStringLiteral("md5sum ") + remote).left(32);
    const QString pulledPath = local.filePath(QStringLiteral("made"));
    const FileTransfer::Result r = finish(c, c.pull(remote, pulledPath));
    QVERIFY2(r.status == FileTransfer::Status::Done, qPrintable(r.error));
    QCOMPARE(md5Of(readAll(pulledPath)), boxSum);
    // The sum the transfer reports is compared as well as the file on disk, since either could be
    // wrong alone.
    QCOMPARE(r.md5, boxSum);
    // The row says what happened, with both paths, the size and the sum.
    const QString row = lastTransferRow(c);
    QVERIFY2(row.contains(remote) && row.contains(pulledPath) && row.contains(QLatin1String("100001"))
                 && row.contains(boxSum),
             qPrintable(row));
}

void TestTransferE2e::namesStayNames()
{
    ConnectionController& c = connection(Box::direct);
    // A name run as shell code would create pwned relative to the current folder, and the listing
    // at the end covers this one.
    run(c, QStringLiteral("cd ") + kFolder);
    const QString source = local.filePath(QStringLiteral("named"));
    QVERIFY(writeAll(source, randomBytes(5000, 1)));
    // Each name breaks a different kind of careless quoting. Unquoted, x;touch pwned;y would end
    // one command at the first semicolon and run touch as the next; the name with both quote marks
    // defeats simply wrapping it in either.
    const QStringList names = {
        QStringLiteral("with spaces"), QStringLiteral("it's \"quoted\""), QStringLiteral("$HOME"),
        QStringLiteral("`touch pwned`"), QStringLiteral("x;touch pwned;y"), QStringLiteral("$(touch pwned)"),
        QStringLiteral("new\nline"), QStringLiteral("-dash"), QStringLiteral("a && touch pwned"),
    };
    for (const QString& name : names) {
        const QString remote = kFolder + QStringLiteral("/names/") + name;
        // The folder has to exist before the first push, since a push into a missing folder fails.
        if (name == names.first())
            run(c, QStringLiteral("mkdir %1/names").arg(kFolder));
        const FileTransfer::Result pushed = finish(c, c.push(source, remote));
        QVERIFY2(pushed.status == FileTransfer::Status::Done, qPrintable(name + QStringLiteral(": ") + pushed.error));
        const FileTransfer::Result pulled = finish(c, c.pull(remote, local.filePath(QStringLiteral("named-back"))));
        QVERIFY2(pulled.status == FileTransfer::Status::Done, qPrintable(name + QStringLiteral(": ") + pulled.error));
        QCOMPARE(md5Of(readAll(local.filePath(QStringLiteral("named-back")))), md5Of(readAll(source)));
    }
    const QString listing = run(c, QStringLiteral("ls -a %1 %1/names").arg(kFolder));
    // Compares whole lines, because several of the pushed names contain the word pwned themselves
    // and a plain search would find those. Only a file called exactly pwned shows that a name was
    // executed.
    QVERIFY2(!listing.split(QLatin1Char('\n')).contains(QStringLiteral("pwned")), qPrintable(listing));
    QVERIFY2(!listing.contains(QLatin1String(".part")), qPrintable(listing));
}

void TestTransferE2e::failuresSayWhyAndLeaveNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("pull");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");
    // The last column is a part of the error the user reads, in order: no such file, is a folder,
    // no such folder, not writable, not enough space. The size matters only for pushes, which need
    // a local source.
    QTest::newRow("no such file") << Box::direct << true << kFolder + "/nothing-here" << 0 << "没有这个文件";
    QTest::newRow("a folder") << Box::direct << true << kFolder << 0 << "是一个目录";
    QTest::newRow("no such folder") << Box::direct << false << "/no/such/folder/f" << 10 << "没有这个目录";
    QTest::newRow("read-only folder") << Box::readOnly << false << "/system/bin/marvoKtv/f" << 10 << "不可写";
    QTest::newRow("disk full") << Box::smallDisk << false << kFolder + "/big" << 1024 * 1024 << "空间不够";
}

void TestTransferE2e::failuresSayWhyAndLeaveNothing()
{
    QFETCH(QString, target);
    QFETCH(bool, pull);
    QFETCH(QString, remote);
    QFETCH(int, size);
    QFETCH(QString, expected);
    ConnectionController& c = connection(target);
    // The row's tag keeps the files apart. For a pull nothing has created this path, so finding it
    // afterwards means the failed transfer left it.
    const QString localPath = local.filePath(QStringLiteral("failure-%1").arg(QTest::currentDataTag()));
    if (!pull)
        QVERIFY(writeAll(localPath, randomBytes(size, 5)));
    const FileTransfer::Result r = finish(c, pull ? c.pull(remote, localPath) : c.push(localPath, remote));
    QCOMPARE(r.status, FileTransfer::Status::Failed);
    QVERIFY2(r.error.contains(expected), qPrintable(r.error));
    if (pull) {
        QVERIFY(!QFile::exists(localPath));
    } else {
        const QString listing = run(c, QStringLiteral("ls -a ") + transfer::remoteFolderOf(remote));
        // The line feed after the name keeps longer names from matching: for big, an entry called
        // bigger does not count. Part files are looked for by their suffix.
        QVERIFY2(!listing.contains(QLatin1String(".part")) && !listing.contains(transfer::remoteNameOf(remote) + '\n'),
                 qPrintable(listing));
    }
    QVERIFY(lastTransferRow(c).contains(r.error));
}

void TestTransferE2e::refusesABoxWithoutMd5sum()
{
    ConnectionController& c = connection(Box::noMd5sum);
    const FileTransfer::Result r = finish(c, c.pull(QStringLiteral("/proc/version"), local.filePath(QStringLiteral("v"))));
    QCOMPARE(r.status, FileTransfer::Status::Failed);
    QVERIFY2(r.error.contains(QLatin1String("md5sum")), qPrintable(r.error));
    QVERIFY(!QFile::exists(local.filePath(QStringLiteral("v"))));
}

// The box appends numbered lines while the file is read: what arrives is the file as long as it
// was when the pull began, whole lines in order, and the outcome says the file grew.
void TestTransferE2e::fileGrowingDuringAPull()
{
    ConnectionController& c = connection(Box::direct);
    const QString remote = kFolder + QStringLiteral("/growing.log");
    run(c, QStringLiteral("grow %1 400000 30").arg(remote));
    // The pull begins only once there are more than 200000 bytes to read, which gives the box time
    // to append more meanwhile. An answer that is not a number converts to 0 and is simply asked
    // for again.
    QTRY_VERIFY_WITH_TIMEOUT(run(c, QStringLiteral("stat -c %s ") + remote).trimmed().toLongLong() > 200000, 20000);
    const QString pulledPath = local.filePath(QStringLiteral("growing"));
    const FileTransfer::Result r = finish(c, c.pull(remote, pulledPath));
    QVERIFY2(r.status == FileTransfer::Status::Done, qPrintable(r.error));
    // size is the length the pull settled on and grewTo a later one. If the file had 210000 bytes
    // at the start and 230000 afterwards, exactly 210000 must be on disk, and the row must mention
    // 230000.
    QVERIFY2(r.grewTo > r.size, qPrintable(QStringLiteral("%1 -> %2").arg(r.size).arg(r.grewTo)));
    const QByteArray pulled = readAll(pulledPath);
    QCOMPARE(qint64(pulled.size()), r.size);
    QCOMPARE(md5Of(pulled), r.md5);
    QVERIFY(lastTransferRow(c).contains(QString::number(r.grewTo)));
}

void TestTransferE2e::cancelMidway_data()
{
    QTest::addColumn<bool>("pull");
    QTest::newRow("pull") << true;
    QTest::newRow("push") << false;
}

void TestTransferE2e::cancelMidway()
{
    QFETCH(bool, pull);
    ConnectionController& c = connection(Box::relay);
    // Separate names for the two rows matter: the file made for the pull stays on the box, and
    // must not be taken for a remainder of the push.
    const QString remote = kFolder + (pull ? QStringLiteral("/to-cancel-pull") : QStringLiteral("/to-cancel-push"));
    const QString localPath = local.filePath(pull ? QStringLiteral("cancelled-pull") : QStringLiteral("cancel-source"));
    if (pull)
        run(c, QStringLiteral("mkrandom %1 3000000 2").arg(remote));
    else
        QVERIFY(writeAll(localPath, randomBytes(3000000, 2)));
    FileTransfer* transfer = pull ? c.pull(remote, localPath) : c.push(localPath, remote);
    QVERIFY(transfer);
    // Waits for the first bytes, so the cancel meets a transfer under way and there is something
    // to clean up.
    QTRY_VERIFY_WITH_TIMEOUT(transfer->bytesDone() > 0, 30000);
    c.cancelTransfer();
    QCOMPARE(finish(c, transfer).status, FileTransfer::Status::Cancelled);
    if (pull) {
        QVERIFY(!QFile::exists(localPath));
        // The wildcard and the hidden files also catch a partial copy kept under a name derived
        // from the target's.
        QCOMPARE(QDir(local.path()).entryList({QStringLiteral("cancelled-pull*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    } else {
        // The part file goes with the cancel; nothing arrives under the file's name.
        QTRY_VERIFY_WITH_TIMEOUT(!run(c, QStringLiteral("ls -a ") + kFolder).contains(QLatin1String("to-cancel-push")),
                                 20000);
    }
}

// The transfer's own commands are not the user's: no row but the transfer's, nothing in the
// history, and the command line is closed while it runs.
void TestTransferE2e::transferStaysOutOfTheCommands()
{
    ConnectionController& c = connection(Box::direct);
    // The connection is shared with earlier tests, whose rows and commands would otherwise be
    // counted below.
    c.rows().clear();
    const QString source = local.filePath(QStringLiteral("quiet"));
    QVERIFY(writeAll(source, randomBytes(200000, 4)));
    FileTransfer* transfer = c.push(source, kFolder + QStringLiteral("/quiet"));
    QVERIFY(transfer);
    // Sent straight after the push, before the test waits in the event loop, so the transfer is
    // still running; 0 is the refusal.
    QCOMPARE(c.sendCommand(QStringLiteral("ls")), 0);
    QCOMPARE(finish(c, transfer).status, FileTransfer::Status::Done);
    QCOMPARE(c.rows().count(), 1);
    QVERIFY(c.rows().at(0).transfer);
    QCOMPARE(c.rows().previousCommand(), QString());
}

// Runs with a QCoreApplication: the signals and timed waits get their event loop, and no display
// is needed.
QTEST_GUILESS_MAIN(TestTransferE2e)
#include "tst_transfer_e2e.moc"
