#pragma once

#include "sim/VirtualFileSystem.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

// The sandbox tool "grow": appends the numbered 64-byte lines of "stream" (sim/StreamedOutput.h)
// to a file of the box at a given rate for a given time, in the background, so that a test can
// read a file while it grows. Byte k appended is byte k of that text, so a reader checks what it
// got. The log says when a growth starts and ends.
class FileGrower : public QObject {
    Q_OBJECT
public:
    FileGrower(VirtualFileSystem& fs, QString boxNumber, QObject* parent = nullptr);

    // Starts appending to `absolute` (an existing, writable file).
    void start(const QString& absolute, qint64 bytesPerSecond, int seconds);
    // Ends every growth (the box reboots).
    void stopAll();

private:
    struct Growth {
        QString path;
        qint64 bytesPerSecond = 0;
        qint64 total = 0;
        qint64 appended = 0;
        QElapsedTimer clock;
    };

    void tick();
    // Appends what fell due; false once the growth is over (done or failed).
    bool advance(Growth& growth);

    VirtualFileSystem& fs;
    const QString number;
    std::vector<Growth> growths;
    QTimer timer;
};
