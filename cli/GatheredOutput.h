#pragma once

#include "cli/BoxResult.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVector>

// --gather: for each command, each distinct output once, under the targets that gave it, the
// largest group first (equal groups in the order of their first box in the list). An empty
// output is a group of its own, said as such; boxes on which the command was cut short or never
// sent follow apart, each with its box's outcome, never taken for an empty answer.
//
//     == pwd (1/2)
//     -- 3 boxes: 127.0.0.1, 300000002, 127.0.0.3
//     /system/bin/marvoKtv
//     -- 1 box, empty output: 300000007
//     -- cut short: 300000008 (unanswered)
//     -- not sent: 300000006 (silent)
//
// `outputs` holds each distinct output by its SHA-256 (hex), as the boxes' outcomes name it.
[[nodiscard]] QByteArray gatheredText(const QStringList& commands, const QVector<BoxResult>& boxes,
                                      const QHash<QByteArray, QByteArray>& outputs);
