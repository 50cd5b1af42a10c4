#pragma once

#include "session/connect/TargetResolver.h"
#include "session/transport/DatagramHub.h"
#include "session/transport/DeviceSession.h"
#include "sim/StreamedOutput.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

// The console's session core (DeviceSession and TargetResolver, no GUI) connects to a box of a
// running rd-sandbox whose boxes are switched on (--active), has it "stream" its numbered lines,
// and checks every piece as it arrives. Shared by the stress test and bench_intake; the caller
// points the endpoint record at the sandbox first (useSandboxEndpoints).
struct StreamIntake {
    // Busy moments of the console: the event loop is blocked for stallMs, 100 ms after the
    // command and then every stallEveryMs while the stream runs (0: never).
    int stallMs = 0;
    int stallEveryMs = 1000;
    // The run ends when nothing arrived for this long.
    int quietLimitMs = 10000;

    struct Result {
        QString failure;          // empty: every line arrived, in order
        qint64 bytes = 0;         // received in order
        qint64 pieces = 0;
        double seconds = 0;       // from the command to the last byte
        quint64 dropped = 0;      // datagrams the system dropped on the session's port
        int receiveBufferBytes = 0;
    };

    Result run(const QString& target, const StreamRequest& request) const
    {
        Result result;
        auto hub = std::make_shared<DatagramHub>();
        DeviceSession session(hub);
        TargetResolver resolver(session);
        if (!hub->bind(0)) {
            result.failure = hub->bindError();
            return result;
        }
        result.receiveBufferBytes = hub->receiveBufferBytes();
        resolver.connectHost(target);
        if (!waitFor([&] { return session.isConnected(); }, 15000)) {
            result.failure = QStringLiteral("no connection to %1").arg(target);
            return result;
        }

        streamed::Check check;
        qint32 cmdId = 0;
        QElapsedTimer clock;
        QElapsedTimer quiet;
        qint64 lastByteNs = 0;
        QObject::connect(&session, &DeviceSession::resultReceived, &session, [&](const QString& text, qint32 id) {
            if (id != cmdId || !check.ok())
                return;
            check.take(text.toLatin1());
            ++result.pieces;
            lastByteNs = clock.nsecsElapsed();
            quiet.restart();
        });
        QTimer stall;
        stall.setSingleShot(true);
        stall.setInterval(100);
        QObject::connect(&stall, &QTimer::timeout, &session, [&] {
            QThread::msleep(static_cast<unsigned long>(stallMs));
            stall.start(stallEveryMs);
        });
        if (stallMs > 0)
            stall.start();

        clock.start();
        quiet.start();
        cmdId = session.sendCommand(QStringLiteral("stream %1 %2 %3").arg(request.bytes).arg(request.bytesPerSecond).arg(request.pieceBytes));
        waitFor([&] { return check.bytes() >= request.bytes || !check.ok() || quiet.hasExpired(quietLimitMs); }, -1);
        stall.stop();

        result.bytes = check.bytes();
        result.seconds = double(lastByteNs) / 1e9;
        result.dropped = hub->checkDroppedDatagrams();
        if (!check.ok())
            result.failure = check.error();
        else if (check.bytes() < request.bytes)
            result.failure = QStringLiteral("%1 of %2 bytes arrived; nothing more for %3 ms (%4 datagrams dropped by the system)")
                                 .arg(check.bytes())
                                 .arg(request.bytes)
                                 .arg(quietLimitMs)
                                 .arg(result.dropped);
        session.disconnectHost();
        return result;
    }

    // Runs the event loop until `done` holds (checked every 5 ms), or timeoutMs passed (-1: no limit).
    static bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        if (timeoutMs >= 0)
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
        return done();
    }
};
