// The transfer engine against real shells and their tools: busybox (what the boxes run) and
// dash with GNU coreutils. Each command the engine sends runs in a shell process over a
// temporary folder, and its output comes back in pieces that the fixture may lose, double or
// reorder, as a network would. Files are compared byte for byte.
#include "session/transfer/FileTransfer.h"
#include "session/transfer/TransferCommands.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>

namespace {

// The same size and seed give the same bytes, so a failing case can be repeated. The bound is
// exclusive, which makes every value from 0 to 255 possible, including NUL and newline.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A file that cannot be opened gives a marker instead of an empty array. Otherwise a missing copy
// would have the same MD5 as the empty file in the zero-byte case.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is closed when it goes out of scope, so the bytes are on disk before the shell looks at
// them. Empty input succeeds, as 0 bytes written equals its size.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the network does to the answers.
struct Weather {
    // Applied to each request and again to each piece of its answer. At 10 percent, a command with
    // a one-piece answer gets through both ways in 0.9 x 0.9 = 81 percent of tries.
    int lossPercent = 0;
    int duplicatePercent = 0;
    int reorderPercent = 0;
    int pieceChars = 1400; // the agent's piece size
    // Seeds the box's generator, which makes all the decisions about loss, doubling and order.
    quint32 seed = 1;
};

// A box made of a real shell: runs each command in `shell -c`, with PATH limited to the tools
// the box is given, and answers in pieces through the weather.
class ShellBox : public QObject
{
public:
    // `shellCommand`: the program and the arguments before "-c".
    ShellBox(QStringList shellCommand, QString toolDir, Weather w)
        : shell(std::move(shellCommand)), tools(std::move(toolDir)), weather(w), random(w.seed)
    {
    }

    // Disconnecting comes first: waitForFinished emits finished, and the handler would deliver
    // output and start the next command in a box that is going away. Killing and waiting makes
    // sure that no shell still writes to the folder when the test goes on to look at it.
    ~ShellBox() override
    {
        for (QProcess* process : findChildren<QProcess*>()) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished();
        }
    }

    // Both functions hold a plain pointer to this box, so the box must outlive the transfer that
    // uses them.
    FileTransfer::Channel channel()
    {
        FileTransfer::Channel c;
        c.send = [this](const QString& command) { return run(command); };
        // Only the answer is dropped. The command stays in the queue or goes on running, so its
        // effect on the files still happens.
        c.forget = [this](qint32 id) { forgotten.insert(id); };
        return c;
    }
    // Breaks a circle: the transfer needs the box's channel to be built, and the box needs the
    // transfer to answer it. Call it before start(), since pieces that arrive while the pointer is
    // null are dropped. The box does not own the transfer.
    void attach(FileTransfer* t) { transfer = t; }
    // Where the shell runs: a relative name a command might create lands here.
    QString cwd = QDir::tempPath();
    // Every command sent, in order, including those that the weather then loses.
    QStringList commands;

private:
    // Returns at once with a new id, counted up from 1. The caller gets an id for a lost request
    // too and can notice the loss only by the missing answer. An answer never arrives inside this
    // call, because send() goes through the event loop.
    qint32 run(const QString& command)
    {
        const qint32 id = ++lastId;
        commands << command;
        if (chance(weather.lossPercent))
            return id; // the request is lost on its way
        // A box runs the commands one after another, in the order they reach it.
        queue.push_back({command, id});
        // While a process runs, its finished handler takes the next command, so starting one here
        // would run two at once.
        if (!running)
            runNext();
        return id;
    }

    // Starts the oldest waiting command and returns; the finished handler calls it again. The
    // chain stops when the queue is empty, and the next run() starts it anew.
    void runNext()
    {
        if (queue.empty()) {
            running = false;
            return;
        }
        running = true;
        // This has to be a copy, because pop_front destroys the element.
        const auto [command, id] = queue.front();
        queue.pop_front();
        auto* process = new QProcess(this);
        // Starts empty instead of inheriting the test's environment, so a tool left out of the
        // folder cannot be found through the machine's own PATH.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), tools);
        // Keeps the tools' messages untranslated, whatever the machine's language is.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(cwd);
        // Error messages come back in the same answer as normal output.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // The answer is scheduled before the next command starts, which keeps answers in command
        // order. The process is emitting this signal, so it may only be deleted later. The id is
        // copied by name because a structured binding cannot be captured directly in C++17.
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, process, id = id] {
            deliver(QString::fromUtf8(process->readAll()), id);
            process->deleteLater();
            runNext();
        });
        // For busybox this becomes "busybox sh -c command". The command is a single argument, so
        // no second shell interprets its quotes on the way.
        process->start(shell.first(), shell.mid(1) + QStringList{QStringLiteral("-c"), command});
    }

    // Cuts the output by characters after decoding, so a multi-byte character is never split: 3000
    // characters at 1400 give pieces of 1400, 1400 and 200. Empty output gives no piece at all,
    // which looks to the transfer like a lost answer.
    void deliver(const QString& output, qint32 id)
    {
        std::vector<QString> pieces;
        for (int at = 0; at < output.size(); at += weather.pieceChars)
            pieces.push_back(output.mid(at, weather.pieceChars));
        for (const QString& piece : pieces) {
            if (chance(weather.lossPercent))
                continue;
            const int copies = chance(weather.duplicatePercent) ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                // Each copy draws for itself, so of a doubled piece one may be on time and the
                // other late. A held piece waits for a later piece to be delivered, if need be one
                // from another command's answer.
                if (chance(weather.reorderPercent))
                    held.push_back({piece, id}); // goes after the next one
                else
                    send(piece, id);
            }
        }
    }

    void send(const QString& piece, qint32 id)
    {
        // Runs from the event loop, after deliver() has gone through all its pieces. The first
        // delivery therefore releases everything held: if 1 and 2 are sent and 3 is held, they
        // arrive as 1, 3, 2. With this box as the context, nothing fires after it is destroyed.
        QTimer::singleShot(0, this, [this, piece, id] {
            // Checked on arrival and not when scheduling, because the transfer may have given up
            // on the id in between.
            if (transfer && !forgotten.contains(id))
                transfer->takePiece(piece, id);
            // Late pieces go out even when the piece that released them was itself forgotten. Each
            // is taken off the list before takePiece is called, so the list is in order whatever
            // that call sets off.
            while (!held.empty()) {
                const auto late = held.front();
                held.pop_front();
                if (transfer && !forgotten.contains(late.second))
                    transfer->takePiece(late.first, late.second);
            }
        });
    }

    // The draw is 0 to 99, so 100 percent always happens. At 0 nothing is drawn, and switching one
    // kind of weather off leaves the random sequence to the others.
    bool chance(int percent) { return percent > 0 && int(random.bounded(100)) < percent; }

    QStringList shell;
    QString tools;
    Weather weather;
    QRandomGenerator random;
    FileTransfer* transfer = nullptr;
    qint32 lastId = 0;
    std::deque<std::pair<QString, qint32>> queue;
    // True from the start of a process until runNext finds the queue empty.
    bool running = false;
    // Ids are not reused, so an entry never has to be taken out again.
    QSet<qint32> forgotten;
    std::deque<std::pair<QString, qint32>> held;
};

} // namespace

class TestFileTransferShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
    void namesThatMeanSomethingToAShellStayNames();
    void refusesWhatItCannotVerify();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void cancelLeavesNoFileOnEitherSide();
    void leftoverPartFilesGoWithTheNextPush();

private:
    // A folder of tool links: busybox applets, or coreutils programs, without the `missing` ones.
    QString toolDir(const QString& flavour, const QStringList& missing = {});
    QStringList shellOf(const QString& flavour) const;
    // An empty cwd means the work folder.
    FileTransfer::Result runTransfer(FileTransfer::Direction direction, const QString& remote, const QString& local,
                                     const QString& flavour, Weather weather = {}, const QStringList& missing = {},
                                     std::shared_ptr<BoxTools> tools = nullptr, const QString& cwd = QString());

    // Holds all files of all tests and is removed with the test object, so each test uses names of
    // its own in it.
    QTemporaryDir work;
    // Numbers the tool folders, so that each transfer gets a new one and links from an earlier set
    // do not make up for a missing tool.
    int toolDirs = 0;
};

void TestFileTransferShell::initTestCase()
{
    // When a check fails here, QTest skips all the other tests instead of letting each fail for
    // the same reason.
    QVERIFY(work.isValid());
    // busybox is what the boxes run; scripts/install-deps.sh installs it.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("busybox")).isEmpty(), "busybox is not installed");
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("dash")).isEmpty());
}

QString TestFileTransferShell::toolDir(const QString& flavour, const QStringList& missing)
{
    const QString dir = work.filePath(QStringLiteral("tools%1").arg(++toolDirs));
    QDir().mkpath(dir);
    // busybox is in the list under its own name as well, so leaving out an applet's link alone
    // does not take away the "busybox" command.
    const QStringList names = {"base64", "busybox", "od", "md5sum", "stat", "wc", "dd", "mv", "rm", "printf", "test", "echo", "["};
    for (const QString& name : names) {
        if (missing.contains(name))
            continue;
        QString program;
        // One busybox program serves all these names; it picks the applet by the name it is called
        // by.
        if (flavour == QLatin1String("busybox") || name == QLatin1String("busybox"))
            program = QStandardPaths::findExecutable(QStringLiteral("busybox"));
        else
            program = QStandardPaths::findExecutable(name);
        // A program that the machine lacks is left out silently, and the box then behaves as if it
        // were listed in `missing`.
        if (!program.isEmpty())
            QFile::link(program, QDir(dir).filePath(name));
    }
    return dir;
}

QStringList TestFileTransferShell::shellOf(const QString& flavour) const
{
    // "busybox sh" is busybox's ash; dash runs the coreutils programs.
    if (flavour == QLatin1String("busybox"))
        return {QStandardPaths::findExecutable(QStringLiteral("busybox")), QStringLiteral("sh")};
    // An absolute path, since the limited PATH applies to the commands and not to finding the
    // shell itself.
    return {QStandardPaths::findExecutable(QStringLiteral("dash"))};
}

// Runs one transfer to its end in a box of its own and returns the result. Nothing is checked
// here, so the callers compare status and error themselves.
FileTransfer::Result TestFileTransferShell::runTransfer(FileTransfer::Direction direction, const QString& remote,
                                                        const QString& local, const QString& flavour, Weather weather,
                                                        const QStringList& missing, std::shared_ptr<BoxTools> tools,
                                                        const QString& cwd)
{
    // Declared before the transfer and so destroyed after it, which keeps the channel valid for
    // the transfer's whole life.
    ShellBox box(shellOf(flavour), toolDir(flavour, missing), weather);
    box.cwd = cwd.isEmpty() ? work.path() : cwd;
    FileTransfer transfer(direction, remote, local, box.channel(), std::move(tools), false);
    box.attach(&transfer);
    // The spy has to exist before start(), or a signal sent during start() would be missed.
    QSignalSpy finished(&transfer, &FileTransfer::finished);
    transfer.start();
    // wait() counts only signals that come after it is called. If start() has already finished the
    // transfer, waiting would just use up the 60 seconds. After a timeout the result is returned
    // as it stands.
    if (!finished.count())
        finished.wait(60000);
    return transfer.result();
}

void TestFileTransferShell::roundTripsByteForByte_data()
{
    QTest::addColumn<QString>("flavour");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<int>("lossPercent");
    QTest::addColumn<int>("duplicatePercent");
    QTest::addColumn<int>("reorderPercent");
    QTest::addColumn<int>("pieceChars");
    const QStringList none;
    QTest::newRow("busybox, empty") << "busybox" << 0 << none << 0 << 0 << 0 << 1400;
    QTest::newRow("busybox, one byte") << "busybox" << 1 << none << 0 << 0 << 0 << 1400;
    // 3072 bytes make 4096 characters of base64, so an answer that carries them needs at least
    // three pieces of 1400. The next row has one byte more and tests the step to a second, nearly
    // empty chunk.
    QTest::newRow("busybox, one chunk") << "busybox" << 3072 << none << 0 << 0 << 0 << 1400;
    QTest::newRow("busybox, a byte over") << "busybox" << 3073 << none << 0 << 0 << 0 << 1400;
    QTest::newRow("busybox, 200 KiB") << "busybox" << 200 * 1024 + 17 << none << 0 << 0 << 0 << 1400;
    // Answers in one piece each, on a bad network; then answers of several pieces, some lost,
    // doubled or swapped.
    QTest::newRow("busybox, bad weather") << "busybox" << 100 * 1024 + 5 << none << 10 << 10 << 20 << 65536;
    // With several pieces to an answer, losing any one of them spoils it, so the loss is lower
    // than in the row above: at 2 percent, five pieces all arrive in about 90 percent of tries.
    QTest::newRow("busybox, answers in pieces, some weather") << "busybox" << 60 * 1024 + 1 << none << 2 << 5 << 5 << 1000;
    QTest::newRow("coreutils, 50 KiB") << "coreutils" << 50 * 1024 + 3 << none << 0 << 0 << 0 << 1400;
    // Both names must go, because the busybox link could still provide base64. The shell is
    // started by its full path and is still busybox.
    QTest::newRow("od and printf (no base64)") << "busybox" << 9000 << QStringList{"base64", "busybox"} << 0 << 0 << 0 << 1400;
    QTest::newRow("wc (no stat)") << "busybox" << 5000 << QStringList{"stat"} << 0 << 0 << 0 << 1400;
}

// Pushes a file into the box, pulls that copy back under another name and compares both with the
// original bytes. The pull depends on the file the push left, so its checks come after those of
// the push.
void TestFileTransferShell::roundTripsByteForByte()
{
    QFETCH(QString, flavour);
    QFETCH(int, size);
    QFETCH(QStringList, missing);
    Weather weather;
    QFETCH(int, lossPercent);
    QFETCH(int, duplicatePercent);
    QFETCH(int, reorderPercent);
    QFETCH(int, pieceChars);
    weather.pieceChars = pieceChars;
    weather.lossPercent = lossPercent;
    weather.duplicatePercent = duplicatePercent;
    weather.reorderPercent = reorderPercent;
    // Taken from the size, so each row has weather of its own that is the same in every run.
    weather.seed = quint32(size);

    const QByteArray bytes = randomBytes(size, quint32(size) + 7);
    // Flavour and size name the folder, so each row needs a different pair. Two rows with the same
    // pair would share files, and the second push would find the first one's copy.
    const QString folder = work.filePath(QStringLiteral("rt-%1-%2").arg(flavour).arg(size));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/box")) && QDir().mkpath(folder + QStringLiteral("/pc")));
    const QString original = folder + QStringLiteral("/pc/original.bin");
    QVERIFY(writeAll(original, bytes));

    const FileTransfer::Result pushed = runTransfer(FileTransfer::Direction::Push, folder + QStringLiteral("/box/copy.bin"),
                                                    original, flavour, weather, missing);
    // Compared before the status, so that a failure prints the transfer's own message.
    QCOMPARE(pushed.error, QString());
    QCOMPARE(pushed.status, FileTransfer::Status::Done);
    QCOMPARE(pushed.md5, md5Of(bytes));
    QCOMPARE(md5Of(readAll(folder + QStringLiteral("/box/copy.bin"))), md5Of(bytes));

    const QString pulledPath = folder + QStringLiteral("/pc/pulled.bin");
    const FileTransfer::Result pulled = runTransfer(FileTransfer::Direction::Pull, folder + QStringLiteral("/box/copy.bin"),
                                                    pulledPath, flavour, weather, missing);
    QCOMPARE(pulled.error, QString());
    QCOMPARE(pulled.status, FileTransfer::Status::Done);
    QCOMPARE(pulled.size, qint64(size));
    QCOMPARE(md5Of(readAll(pulledPath)), md5Of(bytes));
    // Nothing but the file is left behind on either side.
    QCOMPARE(QDir(folder + QStringLiteral("/box")).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.bin"});
    // Hidden files are listed too, since a leftover may start with a dot. entryList sorts by name,
    // so the expected names are in that order.
    QCOMPARE(QDir(folder + QStringLiteral("/pc")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"original.bin", "pulled.bin"}));
}

// Pushes and pulls one file under each name, with the shell working in the target folder, so that
// a stray "touch pwned" lands where the test looks.
void TestFileTransferShell::namesThatMeanSomethingToAShellStayNames()
{
    const QString folder = work.filePath(QStringLiteral("names"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray bytes = randomBytes(4000, 3);
    const QString original = work.filePath(QStringLiteral("names-original"));
    QVERIFY(writeAll(original, bytes));
    // Each name would create "pwned" in the shell's folder if the shell ran any part of it.
    const QStringList names = {
        QStringLiteral("a file with spaces"), QStringLiteral("it's \"quoted\""), QStringLiteral("$HOME and ${PATH}"),
        QStringLiteral("`touch pwned`"), QStringLiteral("x;touch pwned;y"), QStringLiteral("x && touch pwned"),
        QStringLiteral("new\nline"), QStringLiteral("-leading dash"), QStringLiteral("$(touch pwned)"),
        QStringLiteral("100%s %1 %2 \\ \\n"), QStringLiteral("'; touch pwned; '"),
    };
    for (const QString& name : names) {
        // Joined with + and not with arg(), so the %1 and %2 in one of the names stay as they are.
        const QString remote = folder + QLatin1Char('/') + name;
        const FileTransfer::Result pushed =
            runTransfer(FileTransfer::Direction::Push, remote, original, QStringLiteral("busybox"), {}, {}, nullptr, folder);
        QVERIFY2(pushed.status == FileTransfer::Status::Done, qPrintable(name + QStringLiteral(": ") + pushed.error));
        QCOMPARE(md5Of(readAll(remote)), md5Of(bytes));
        // The same local file for every name, so from the second name on the pull meets an
        // existing file.
        const QString back = work.filePath(QStringLiteral("names-back"));
        const FileTransfer::Result pulled =
            runTransfer(FileTransfer::Direction::Pull, remote, back, QStringLiteral("busybox"), {}, {}, nullptr, folder);
        QVERIFY2(pulled.status == FileTransfer::Status::Done, qPrintable(name + QStringLiteral(": ") + pulled.error));
        QCOMPARE(md5Of(readAll(back)), md5Of(bytes));
    }
    QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
    // As many files as names: this also finds part files and any stray file not called "pwned",
    // such as one made from half of a split name.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), names.size());
}

void TestFileTransferShell::refusesWhatItCannotVerify()
{
    const QString folder = work.filePath(QStringLiteral("refuse"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeAll(folder + QStringLiteral("/there"), "abc"));
    // The md5sum link alone is missing, and the file could still be read. The pull has to fail all
    // the same and name the tool.
    const FileTransfer::Result noMd5 = runTransfer(FileTransfer::Direction::Pull, folder + QStringLiteral("/there"),
                                                   folder + QStringLiteral("/here"), QStringLiteral("busybox"), {},
                                                   {"md5sum"});
    QCOMPARE(noMd5.status, FileTransfer::Status::Failed);
    QVERIFY2(noMd5.error.contains(QLatin1String("md5sum")), qPrintable(noMd5.error));
    // All three ways to read bytes as text are gone: base64, od, and busybox, which could stand in
    // for either.
    const FileTransfer::Result noReader = runTransfer(FileTransfer::Direction::Pull, folder + QStringLiteral("/there"),
                                                      folder + QStringLiteral("/here"), QStringLiteral("busybox"), {},
                                                      {"base64", "busybox", "od"});
    QCOMPARE(noReader.status, FileTransfer::Status::Failed);
    QVERIFY2(noReader.error.contains(QLatin1String("base64 / od")), qPrintable(noReader.error));
    // One check for both attempts, as they share the local path.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/here")));
}

void TestFileTransferShell::failuresSayWhy_data()
{
    QTest::addColumn<bool>("pull");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("expected");
    // The expected text is a part of the message shown to the user: no such file, is a folder,
    // absolute path, no such folder. Changing the wording in the engine means changing it here.
    QTest::newRow("pull: no such file") << true << "/nonexistent/file" << "没有这个文件";
    QTest::newRow("pull: a folder") << true << "/" << "是一个目录";
    QTest::newRow("pull: relative path") << true << "relative/file" << "绝对路径";
    QTest::newRow("push: no such folder") << false << "/nonexistent/folder/file" << "没有这个目录";
    QTest::newRow("push: relative path") << false << "file" << "绝对路径";
}

void TestFileTransferShell::failuresSayWhy()
{
    QFETCH(bool, pull);
    QFETCH(QString, remote);
    QFETCH(QString, expected);
    // All rows share this path. A push needs a source that exists, so that only the remote side
    // can be at fault, and a pull needs it gone, so that the last check proves the failed pull
    // created nothing.
    const QString local = work.filePath(QStringLiteral("why-local"));
    if (!pull)
        QVERIFY(writeAll(local, "xyz"));
    else
        QFile::remove(local);
    const FileTransfer::Result r = runTransfer(pull ? FileTransfer::Direction::Pull : FileTransfer::Direction::Push,
                                               remote, local, QStringLiteral("busybox"));
    QCOMPARE(r.status, FileTransfer::Status::Failed);
    QVERIFY2(r.error.contains(expected), qPrintable(r.error));
    if (pull)
        QVERIFY(!QFile::exists(local));
}

// Drives the box and the transfer itself, because runTransfer would return only after the end. The
// pull runs first and leaves box/big alone, which is why that file is still expected after the
// cancelled push.
void TestFileTransferShell::cancelLeavesNoFileOnEitherSide()
{
    const QString folder = work.filePath(QStringLiteral("cancel"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/box")) && QDir().mkpath(folder + QStringLiteral("/pc")));
    // Large enough to need many commands, so that cancel() comes while the transfer is still under
    // way.
    const QByteArray bytes = randomBytes(300 * 1024, 11);
    QVERIFY(writeAll(folder + QStringLiteral("/pc/big"), bytes));
    QVERIFY(writeAll(folder + QStringLiteral("/box/big"), bytes));

    for (const bool pull : {true, false}) {
        ShellBox box(shellOf(QStringLiteral("busybox")), toolDir(QStringLiteral("busybox")), {});
        const QString remote = folder + (pull ? QStringLiteral("/box/big") : QStringLiteral("/box/pushed"));
        const QString local = folder + (pull ? QStringLiteral("/pc/pulled") : QStringLiteral("/pc/big"));
        FileTransfer transfer(pull ? FileTransfer::Direction::Pull : FileTransfer::Direction::Push, remote, local,
                              box.channel(), nullptr, false);
        box.attach(&transfer);
        QSignalSpy finished(&transfer, &FileTransfer::finished);
        transfer.start();
        // Runs the event loop until some bytes have gone through, so there is something to clean
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(transfer.bytesDone() > 0, 30000);
        transfer.cancel();
        // Expects the signal after cancel() has returned; one sent during cancel() would not end
        // this wait.
        QVERIFY(finished.wait(10000));
        QCOMPARE(transfer.result().status, FileTransfer::Status::Cancelled);
        if (pull) {
            QCOMPARE(QDir(folder + QStringLiteral("/pc")).entryList(QDir::Files | QDir::Hidden), QStringList{"big"});
        } else {
            // The part file's removal is the last command sent.
            QVERIFY(box.commands.last().startsWith(QLatin1String("rm -f ")));
            // Polled, because the transfer reports its end before the box has run the removal. The
            // box must stay alive and the event loop must turn until the queue gets there.
            QTRY_COMPARE_WITH_TIMEOUT(QDir(folder + QStringLiteral("/box")).entryList(QDir::Files | QDir::Hidden),
                                      QStringList{"big"}, 10000);
        }
    }
}

// Leftovers are known by ".rdt", ten hex digits and ".part", whatever file they were meant for:
// the push of new.cfg also clears those of old.cfg and .hidden. A name that merely ends in ".part"
// has to survive.
void TestFileTransferShell::leftoverPartFilesGoWithTheNextPush()
{
    const QString folder = work.filePath(QStringLiteral("leftover"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeAll(folder + QStringLiteral("/old.cfg.rdt0123456789.part"), "half"));
    QVERIFY(writeAll(folder + QStringLiteral("/.hidden.rdtabcdefabcd.part"), "half"));
    QVERIFY(writeAll(folder + QStringLiteral("/someone's.part"), "not ours"));
    QVERIFY(writeAll(work.filePath(QStringLiteral("leftover-src")), "new content"));
    const FileTransfer::Result r = runTransfer(FileTransfer::Direction::Push, folder + QStringLiteral("/new.cfg"),
                                               work.filePath(QStringLiteral("leftover-src")), QStringLiteral("busybox"));
    QCOMPARE(r.status, FileTransfer::Status::Done);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"new.cfg", "someone's.part"}));
}

// QProcess, the timers and QSignalSpy::wait need an event loop, so unlike a plain text test this
// one needs a core application, though no display.
QTEST_GUILESS_MAIN(TestFileTransferShell)
#include "tst_file_transfer_shell.moc"
