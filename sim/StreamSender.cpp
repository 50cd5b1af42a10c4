#include "sim/StreamSender.h"

namespace {
// One turn of the event loop sends for at most this long, so that connection tests and other
// answers of the box still go out while a stream catches up.
constexpr qint64 kMaxTurnNs = 10'000'000;
} // namespace

StreamSender::StreamSender(QObject* parent) : QObject(parent)
{
    pacing.setTimerType(Qt::PreciseTimer);
    connect(&pacing, &QTimer::timeout, this, &StreamSender::sendDue);
}

void StreamSender::start(const StreamRequest& request, Deliver deliver)
{
    stop();
    if (request.bytes <= 0 || request.bytesPerSecond <= 0 || request.pieceBytes <= 0)
        return;
    asked = request;
    deliverPiece = std::move(deliver);
    sent = 0;
    // Wake about once a piece is due, at least every millisecond and at most every 10 ms.
    const qint64 msPerPiece = qint64(asked.pieceBytes) * 1000 / asked.bytesPerSecond;
    pacing.setInterval(static_cast<int>(qBound<qint64>(1, msPerPiece, 10)));
    clock.start();
    pacing.start();
    sendDue();
}

void StreamSender::stop()
{
    pacing.stop();
    deliverPiece = nullptr;
}

void StreamSender::sendDue()
{
    QElapsedTimer turn;
    turn.start();
    while (sent < asked.bytes && turn.nsecsElapsed() < kMaxTurnNs) {
        const int length = static_cast<int>(qMin<qint64>(asked.pieceBytes, asked.bytes - sent));
        // Piece k leaves k * pieceBytes / rate after the start: the first one at once.
        if (double(sent) > double(clock.nsecsElapsed()) * 1e-9 * double(asked.bytesPerSecond))
            break;
        const Deliver deliver = deliverPiece; // a delivery may stop the stream
        deliver(streamed::textAt(sent, length));
        if (!pacing.isActive())
            return;
        sent += length;
    }
    if (sent >= asked.bytes)
        stop();
}
