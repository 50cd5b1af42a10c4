#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// How many boxes of a fleet talk to the cloud at once (login, activation, relay lookup). Qt
// opens at most six connections to one host and queues the other requests, and a queued
// request's time-out runs while it waits: with many boxes at once on a slow cloud, boxes at the
// back of Qt's queue would time out without their request ever leaving. A box asks for a slot
// before it signs in and gives it back once its connection test begins (or it ends); the boxes
// beyond the slots wait here, where no time-out runs.
class CloudSlots : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQtConnectionsPerHost = 6;

    explicit CloudSlots(int count = kQtConnectionsPerHost, QObject* parent = nullptr);

    // Calls `go` now when a slot is free, else when one frees (in the order asked). Nothing is
    // called for a `holder` destroyed meanwhile.
    void request(QObject* holder, std::function<void()> go);
    // `holder` is done with the cloud (or gave up waiting): its slot goes to the next in line.
    void release(QObject* holder);

    [[nodiscard]] int inUse() const { return int(holders.size()); }
    [[nodiscard]] int waiting() const { return int(queue.size()); }

private:
    struct Waiting {
        QPointer<QObject> holder;
        std::function<void()> go;
    };
    void admitNext();

    int capacity;
    QList<QObject*> holders;
    QList<Waiting> queue;
};
