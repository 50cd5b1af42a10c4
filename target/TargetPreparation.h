#pragma once

#include <QString>

// A connection target as the user typed it, made ready in one way for every program (the
// console's tabs, their login and activation, rd-exec): blanks around it dropped, a MAC address
// replaced by its device number, and the route the box is reached on.
struct PreparedTarget {
    enum class Route {
        Direct, // a dotted IPv4 address: the box itself, activated through its web service
        Relay,  // a device number: through the cloud's datagram relay, activated by the cloud
    };

    QString text; // the prepared text; empty when the typed one names no box
    Route route = Route::Relay;

    // False for a blank text and for the all-zero MAC address.
    [[nodiscard]] bool namesABox() const { return !text.isEmpty(); }
    [[nodiscard]] bool isDirect() const { return route == Route::Direct; }
};

// The target `typed` names. Two texts that prepare to the same text reach the same box.
[[nodiscard]] PreparedTarget prepareTarget(const QString& typed);
