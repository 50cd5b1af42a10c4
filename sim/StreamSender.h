#pragma once

#include "sim/StreamedOutput.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Sends the output of "stream" (sim/StreamedOutput) in pieces of the asked size, paced to the
// asked rate. Piece k leaves k * pieceBytes / bytesPerSecond after the start, so a timer that
// fires late is made up by a burst: the average rate holds on a busy machine, and
// the receiver sees bursts as a real box catching up would send them.
class StreamSender : public QObject
{
    Q_OBJECT
public:
    using Deliver = std::function<void(const QByteArray& piece)>;

    explicit StreamSender(QObject* parent = nullptr);

    // Starts a stream; one still running ends without its rest.
    void start(const StreamRequest& request, Deliver deliver);
    void stop();
    [[nodiscard]] bool isRunning() const { return pacing.isActive(); }

private:
    void sendDue();

    StreamRequest asked;
    Deliver deliverPiece;
    QTimer pacing;
    QElapsedTimer clock;
    qint64 sent = 0;
};
