#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// How one GET ended.
struct HttpResult {
    bool ok = false;  // the final reply finished without a network, TLS or HTTP error
    int status = 0;   // HTTP status of the final reply; 0 when none arrived
    QByteArray body;  // the final reply's body; on a failure possibly partial or empty
    QString error;    // on a failure, why; never holds the URL's query or user information
};

Q_DECLARE_METATYPE(HttpResult)
