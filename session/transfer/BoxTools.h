#pragma once

#include "session/transfer/TransferAnswer.h"

#include <QString>
#include <QStringList>

// What a box's shell offers a file transfer, found once per connection by a probe command:
// the applets the transfer's commands are built on (toybox or busybox ones on these boxes).
struct BoxTools {
    bool probed = false;
    QString base64;     // "base64", "busybox base64", or empty when neither encodes and decodes
    bool od = false;    // "od -An -tx1 -v": the slow way to read binary, pull only
    bool md5sum = false;
    bool stat = false;  // "stat -c %s"
    bool wc = false;    // "wc -c": file sizes where stat is missing
    bool dd = false;

    // The probe's command line for `token`, and what its answer says. The probe runs each tool
    // on a known input and compares the output, so a tool that exists but misbehaves counts as
    // missing.
    [[nodiscard]] static QString probeCommand(const QString& token);
    [[nodiscard]] static BoxTools fromProbe(const TransferAnswer& answer);

    // What a box lacks to be read from / written to with verification, in a user's words
    // (names of the missing tools); empty when it can.
    [[nodiscard]] QStringList missingForPull() const;
    [[nodiscard]] QStringList missingForPush() const;
};
