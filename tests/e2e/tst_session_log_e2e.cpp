// The session log survives a console killed mid-stream: the real remote-debugger process, on a
// display of its own and against a real rd-sandbox on free ports, signs in and connects, runs
// a command with UTF-8 output, then a long stream; while the stream runs it is killed with
// SIGKILL. The log must hold the commands, every piece of output the box sent up to a second
// before the kill, in order, each entry well formed, and be readable by its owner only.
#include "platform/AppIdentity.h"
#include "platform/CredentialStore.h"
#include "session/log/SessionLogSettings.h"
#include "sim/StreamedOutput.h"
#include "tests/e2e/SandboxProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {
const QString kStreamCommand = QStringLiteral("stream 8m 32k 1k"); // 512 lines a second, for four minutes
const QString kUtf8Command = QStringLiteral("printf '\\344\\270\\255\\346\\226\\207\\n'");
constexpr qint64 kAtMostLostMs = 1000;
} // namespace

class TestSessionLogE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void logHoldsTheStreamUpToASecondBeforeAKill();

private:
    // Runs xdotool with `arguments`; its standard output, or a null text when it failed.
    static QString xdotool(const QStringList& arguments, int timeoutMs = 30000);
    void typeLine(const QString& text);
    [[nodiscard]] QString logPath() const;
    [[nodiscard]] QByteArray logBytes() const;

    std::unique_ptr<SandboxProcess> sandbox;
    QTemporaryDir logs;
    QProcess console;
};

QString TestSessionLogE2e::xdotool(const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(2000);
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed() + QLatin1Char(' '); // never null on success
}

void TestSessionLogE2e::typeLine(const QString& text)
{
    QVERIFY(!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}).isNull());
    QVERIFY(!xdotool({QStringLiteral("key"), QStringLiteral("Return")}).isNull());
}

QString TestSessionLogE2e::logPath() const
{
    const QStringList names = QDir(logs.path()).entryList({QStringLiteral("127.0.0.1-*.txt")}, QDir::Files);
    return names.size() == 1 ? QDir(logs.path()).filePath(names.first()) : QString();
}

QByteArray TestSessionLogE2e::logBytes() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSessionLogE2e::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("RD_E2E_PRIVATE_STORE"), "run it through tests/e2e/private-session.sh");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run it through tests/support/with-xvfb.sh");
    QVERIFY(logs.isValid());
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE),
        QStringList{QStringLiteral("--config"), QStringLiteral(RD_E2E_CONFIG), QStringLiteral("--verbose")});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));

    // The console of this private session starts with the user, the target and the password
    // filled in, and writes its logs into the test's folder.
    applyApplicationIdentity();
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Destination/user"), QStringLiteral("demo"));
        settings.setValue(QStringLiteral("Destination/stbIp"), QStringLiteral("127.0.0.1"));
        settings.setValue(QLatin1String(SessionLogSettings::kFolderKey), logs.path());
    }
    CCredentialStore store(credentialServiceName());
    QVERIFY(store.load());
    store.setPassword(QStringLiteral("demo123"));
    QVERIFY(store.flush());
}

void TestSessionLogE2e::cleanupTestCase()
{
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished(5000);
    }
    sandbox.reset();
}

void TestSessionLogE2e::logHoldsTheStreamUpToASecondBeforeAKill()
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    variables.remove(QStringLiteral("QT_QUICK_BACKEND"));
    console.setProcessEnvironment(variables);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QStringLiteral(RD_CONSOLE_EXE),
        {QStringLiteral("--console-port"), QStringLiteral("0"), QStringLiteral("--ports"), sandbox->ports().readyLine()});
    QVERIFY(console.waitForStarted(10000));

    // The first title is the product's; the target field has the keys at start.
    const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QStringLiteral("^Velmora")}).trimmed();
    QVERIFY2(!window.isEmpty(), "no console window");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.section(QLatin1Char('\n'), 0, 0)});
    QVERIFY(!xdotool({QStringLiteral("key"), QStringLiteral("Return")}).isNull());
    // Connected: the log is there, and the command line has the keys.
    QTRY_VERIFY_WITH_TIMEOUT(!logPath().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(" - 127\\.0\\.0\\.1$")}).isNull(), 10000);

    typeLine(kUtf8Command);
    QTRY_VERIFY2_WITH_TIMEOUT(logBytes().contains("]\n\xe4\xb8\xad\xe6\x96\x87"), logBytes().constData(), 15000);
    const qint64 streamSince = SandboxProcess::testClockMs();
    typeLine(kStreamCommand);
    SandboxProcess::LogLine execLine;
    QVERIFY(sandbox->waitFor(QRegularExpression(QStringLiteral("box 300000001 exec (\\d+) stream ")), streamSince, 15000, &execLine));
    const QString cmdId = QRegularExpression(QStringLiteral("exec (\\d+) ")).match(execLine.text).captured(1);

    // Three seconds of the stream in the log, then the kill.
    const QByteArray threeSeconds = streamed::textAt(qint64(3) * 32768 - streamed::kLineBytes, streamed::kLineBytes);
    QTRY_VERIFY_WITH_TIMEOUT(logBytes().contains(threeSeconds), 30000);
    const qint64 killedAt = SandboxProcess::testClockMs();
    console.kill(); // SIGKILL: nothing of the console runs after it
    QVERIFY(console.waitForFinished(10000));
    QCOMPARE(console.exitStatus(), QProcess::CrashExit);

    // What the box sent up to a second before the kill, from its own log.
    const QString piecesPattern = QStringLiteral("box 300000001 sent \\d+ bytes to \\S+ \\d+ \\(command %1\\)").arg(cmdId);
    int piecesBefore = 0;
    for (const SandboxProcess::LogLine& line : sandbox->matching(QRegularExpression(piecesPattern), streamSince)) {
        if (line.stampMs >= 0 && line.stampMs <= killedAt - kAtMostLostMs)
            ++piecesBefore;
    }
    QVERIFY2(piecesBefore > 0, "the box's log names no piece of the stream");

    const QString path = logPath();
    const QFileDevice::Permissions mode = QFileInfo(path).permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
    QCOMPARE(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Well formed: UTF-8 throughout but for a possibly cut last line; entries in the log's
    // format; the stream's lines complete and in order from its first.
    QByteArray bytes = logBytes();
    const int lastLine = bytes.lastIndexOf('\n') + 1;
    const QByteArray cutLine = bytes.mid(lastLine);
    bytes.truncate(lastLine);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QCOMPARE(state.remainingChars, 0);
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line feed
    const QRegularExpression header(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]( # .+| \\(← # .+\\)| ⇅)?$"));
    QStringList commands;
    qint64 streamBytes = 0;
    bool inStream = false;
    for (const QString& line : qAsConst(lines)) {
        if (line.startsWith(QLatin1Char('['))) {
            QVERIFY2(header.match(line).hasMatch(), qPrintable(line));
            if (line.contains(QLatin1String("] # ")))
                commands << line.section(QStringLiteral("] # "), 1);
            inStream = commands.value(commands.size() - 1) == kStreamCommand && !line.contains(QLatin1String(" # "));
            continue;
        }
        if (!inStream)
            continue;
        const QByteArray expected = streamed::textAt(streamBytes, streamed::kLineBytes);
        QCOMPARE(line.toLatin1() + '\n', expected);
        streamBytes += streamed::kLineBytes;
    }
    QVERIFY(streamed::textAt(streamBytes, streamed::kLineBytes).startsWith(cutLine));
    QCOMPARE(commands, (QStringList{kUtf8Command, kStreamCommand}));
    QVERIFY(text.contains(QStringLiteral("\n中文\n")));
    // One datagram of the count may be another answer of the box: one piece is allowed for it.
    const qint64 sentBefore = qint64(piecesBefore - 1) * 1024;
    QVERIFY2(streamBytes + cutLine.size() >= sentBefore,
             qPrintable(QStringLiteral("log has %1 bytes of the stream; the box sent %2 a second before the kill")
                            .arg(streamBytes + cutLine.size())
                            .arg(sentBefore)));
    qInfo().noquote() << QStringLiteral("stream bytes in the log: %1; sent by the box up to a second before the kill: %2")
                             .arg(streamBytes + cutLine.size())
                             .arg(qint64(piecesBefore) * 1024);
}

QTEST_GUILESS_MAIN(TestSessionLogE2e)
#include "tst_session_log_e2e.moc"
