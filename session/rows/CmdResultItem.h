#pragma once

#include "session/text/ResultText.h"

#include <QString>
#include <QtGlobal>

// One row of the command and result list.
struct CmdResultItem {
    bool isCmd = false;  // true for a command row, false for a result row
    ResultText text;     // command as typed (trimmed, unexpanded), or all result text of one id
    QString time;        // local "hh:mm:ss" at creation; not changed by later appends
    qint32 cmdId = 0;    // command id; for a result row the "cmd_id" the box answered with
    bool debugLog = false; // a result row holding a box's debug-log page (shown rendered)
    bool sentToSeveral = false; // a command row typed once for several boxes
    bool transfer = false; // a file transfer's row: its progress, then its outcome

    [[nodiscard]] QString content() const { return text.toString(); }
};
