/*
 * Hands out a fixed number of slots: request() runs the callback at once or queues it, and
 * release() frees the slot and admits from the front of the queue.
 */
#include "cli/CloudSlots.h"

CloudSlots::CloudSlots(int slotCount, QObject* parent) : QObject(parent), capacity(qMax(1, slotCount)) {}

void CloudSlots::request(QObject* holder, std::function<void()> go)
{
    if (holders.size() < capacity) {
        holders.append(holder);
        go();
        return;
    }
    queue.append(Waiting{holder, std::move(go)});
}

void CloudSlots::release(QObject* holder)
{
    // Runs backwards so that removeAt() does not shift entries still to be visited.
    for (int i = queue.size() - 1; i >= 0; --i) {
        if (queue.at(i).holder == holder)
            queue.removeAt(i);
    }
    if (holders.removeOne(holder))
        admitNext();
}

void CloudSlots::admitNext()
{
    while (holders.size() < capacity && !queue.isEmpty()) {
        Waiting next = queue.takeFirst();
        if (!next.holder)
            continue; // gone while it waited
        holders.append(next.holder);
        next.go();
    }
}
