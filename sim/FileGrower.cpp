/*
 * Appends generated text to files at a set rate, driven by one timer that all growths share.
 * start() queues a growth and wakes the timer; each tick lets advance() write what has fallen due
 * and drops the growths that are over. The timer stops when none are left.
 */
#include "sim/FileGrower.h"

#include "sim/SandboxLog.h"
#include "sim/StreamedOutput.h"

namespace {

constexpr int kTickMs = 50;

} // namespace

FileGrower::FileGrower(VirtualFileSystem& fileSystem, QString boxNumber, QObject* parent)
    : QObject(parent), fs(fileSystem), number(std::move(boxNumber))
{
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &FileGrower::tick);
}

void FileGrower::start(const QString& absolute, qint64 bytesPerSecond, int seconds)
{
    Growth growth;
    growth.path = absolute;
    growth.bytesPerSecond = bytesPerSecond;
    // The multiplication is done in 64 bits; 100 bytes/s for 3 s gives a total of 300.
    growth.total = bytesPerSecond * seconds;
    growth.clock.start();
    qCInfo(lcSimBox).noquote() << QStringLiteral("box %1 grow %2 starts: %3 bytes/s for %4 s")
                                      .arg(number, absolute)
                                      .arg(bytesPerSecond)
                                      .arg(seconds);
    growths.push_back(growth);
    if (!timer.isActive())
        timer.start();
}

void FileGrower::stopAll()
{
    // Logs how far each growth got before the list is cleared; the bytes already appended stay in
    // the file.
    for (const Growth& growth : growths)
        qCInfo(lcSimBox).noquote() << QStringLiteral("box %1 grow %2 ends: stopped after %3 bytes")
                                          .arg(number, growth.path)
                                          .arg(growth.appended);
    growths.clear();
    timer.stop();
}

bool FileGrower::advance(Growth& growth)
{
    // The amount due comes from the elapsed time, not from counting ticks, so a late tick catches
    // up: 2000 bytes/s after 150 ms makes 300 bytes due. The total caps it.
    const qint64 due = qMin(growth.total, growth.clock.elapsed() * growth.bytesPerSecond / 1000);
    QString failure;
    while (growth.appended < due && failure.isEmpty()) {
        // Writes at most 1 MiB per call, which bounds the buffer when much has fallen due.
        const int piece = static_cast<int>(qMin<qint64>(due - growth.appended, 1 << 20));
        qint64 written = 0;
        const VirtualFileSystem::Error error = fs.append(growth.path, streamed::textAt(growth.appended, piece), &written);
        // Counted before the error is looked at, so a partial write shows up in the logged total.
        // The count is also the offset into the text, which keeps the next piece seamless.
        growth.appended += written;
        if (error != VirtualFileSystem::Error::None)
            failure = VirtualFileSystem::errorText(error);
    }
    if (!failure.isEmpty()) {
        qCInfo(lcSimBox).noquote() << QStringLiteral("box %1 grow %2 ends: %3 after %4 bytes")
                                          .arg(number, growth.path, failure)
                                          .arg(growth.appended);
        return false;
    }
    // A growth with a total of zero ends here on its first tick.
    if (growth.appended >= growth.total) {
        qCInfo(lcSimBox).noquote() << QStringLiteral("box %1 grow %2 ends: %3 bytes appended")
                                          .arg(number, growth.path)
                                          .arg(growth.appended);
        return false;
    }
    return true;
}

void FileGrower::tick()
{
    for (auto it = growths.begin(); it != growths.end();) {
        if (advance(*it))
            ++it;
        else
            it = growths.erase(it);
    }
    if (growths.empty())
        timer.stop();
}
