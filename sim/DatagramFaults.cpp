/*
 * Takes each datagram through the loss, duplication and reorder draws in that order and hands it
 * on through the callback it came with. At most one datagram is held back at a time; the next
 * delivered datagram or the hold timer releases it, whichever comes first. A held callback runs
 * after pass() has returned, so whatever it captures must still be valid then.
 */
#include "sim/DatagramFaults.h"

#include "sim/SandboxLog.h"

DatagramFaults::DatagramFaults(QString boxNumber, QString what, Shares faultShares, QRandomGenerator* generator,
    QObject* parent)
    : QObject(parent), number(std::move(boxNumber)), direction(std::move(what)), shares(faultShares), random(generator)
{
    holdTimer.setSingleShot(true);
    connect(&holdTimer, &QTimer::timeout, this, [this] { release("after a pause"); });
}

// bounded(100) yields 0 to 99, so a share of 30 hits on 0 to 29 and a share of 100 hits every
// time.
bool DatagramFaults::draw(int percent)
{
    // No draw for a fault that is off: the loss simulation of a seed stays what it was.
    return percent > 0 && static_cast<int>(random->bounded(100)) < percent;
}

void DatagramFaults::pass(Deliver deliver)
{
    if (draw(shares.lossPercent)) {
        qCDebug(lcSimBox).noquote() << "box" << number << "lost an" << direction << "datagram (loss simulation)";
        return;
    }
    // Drawn before the hold, so that a datagram held back keeps its own duplication choice in
    // heldTwice.
    const bool twice = draw(shares.duplicatePercent);
    // While one datagram is held, no reorder draw is made, so the slot is not overwritten.
    if (!held && draw(shares.reorderPercent)) {
        qCDebug(lcSimBox).noquote() << "box" << number << "held back an" << direction << "datagram (reorder simulation)";
        held = std::move(deliver);
        heldTwice = twice;
        holdTimer.start(kHoldMs);
        return;
    }
    deliver(false);
    if (twice) {
        qCDebug(lcSimBox).noquote() << "box" << number << "duplicated an" << direction << "datagram (duplication simulation)";
        deliver(true);
    }
    // With A held and B passing, the order becomes B, then A.
    if (held)
        release("after the next one");
}

void DatagramFaults::release(const char* when)
{
    holdTimer.stop();
    // A moved-from std::function has an unspecified value, so held is cleared explicitly; pass()
    // relies on it to see a free slot.
    const Deliver late = std::move(held);
    held = nullptr;
    qCDebug(lcSimBox).noquote() << "box" << number << "releases a held-back" << direction << "datagram" << when;
    late(false);
    if (heldTwice) {
        qCDebug(lcSimBox).noquote() << "box" << number << "duplicated an" << direction << "datagram (duplication simulation)";
        late(true);
    }
}
