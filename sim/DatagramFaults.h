#pragma once

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <functional>

// The network faults a box simulates on its datagrams in one direction: loss, duplication and
// reordering, each with a share in percent, drawn from the box's seeded generator so that runs
// repeat with the same seed. A datagram held back for reordering leaves right after the next
// one, or after kHoldMs when no next one comes. Each decision is logged (debug), so a test sees
// what the box did to its traffic.
class DatagramFaults : public QObject {
    Q_OBJECT
public:
    struct Shares {
        int lossPercent = 0;
        int duplicatePercent = 0;
        int reorderPercent = 0;
    };
    // Hands one datagram on; `copy` is true for the second delivery of a duplicated one.
    using Deliver = std::function<void(bool copy)>;

    static constexpr int kHoldMs = 50;

    // `direction` is "incoming" or "outgoing" (for the log); `random` belongs to the box.
    DatagramFaults(QString boxNumber, QString direction, Shares shares, QRandomGenerator* random,
        QObject* parent = nullptr);

    // Passes a datagram through the faults: dropped, delivered (once or twice), or held back.
    void pass(Deliver deliver);

private:
    [[nodiscard]] bool draw(int percent);
    void release(const char* when);

    const QString number;
    const QString direction;
    const Shares shares;
    QRandomGenerator* random;
    Deliver held;
    bool heldTwice = false;
    QTimer holdTimer;
};
