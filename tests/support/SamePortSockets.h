#pragma once

#include <QStringList>
#include <QUdpSocket>
#include <memory>
#include <vector>

// UDP sockets that hold one port number on each of several loopback addresses, the way the
// console reaches every box (or relay) on one port whatever its address. The port comes from a
// bind to port 0 on the first address and is never released before the others are bound: when
// a later address has that number taken, every socket is dropped and a new port 0 bind starts
// over. `firstTry` (0: none) is a number to try on the first attempt instead of port 0.
// Empty when no attempt succeeded.
[[nodiscard]] std::vector<std::unique_ptr<QUdpSocket>> bindSamePortOnEach(const QStringList& addresses,
                                                                         quint16 firstTry = 0);
