/*
 * Turns the results of a run's boxes into text in two forms: a JSON line for one box, for
 * programs, and a table with a closing count for all of them, for people. Both take their outcome
 * and file state words from the same helpers, so a word found in the table can be searched for in
 * the JSON. Nothing is kept between calls, and the results are only read. Values that are unknown
 * or don't apply become null in the JSON, and a dash or a blank in the table.
 */
#include "cli/BoxResult.h"

#include "cli/ProgressLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace {
// The code of a box that never ran still has its initial value, Ok, so "ran" has to be asked first
// or such a box would count as a success.
QString outcomeOf(const BoxResult& box)
{
    return box.ran ? outcomeWord(box.code) : QStringLiteral("not-run");
}

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Negative stands for unknown. Zero is a real count and stays a number, as for an empty file.
QJsonValue countOrNull(qint64 count)
{
    return count < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(count);
}

QJsonObject transferJson(const TransferOutcome& t)
{
    // A file that was not started holds 0 seconds, which would read as a very fast copy; it gets
    // null instead.
    const bool started = t.state != TransferOutcome::State::NotStarted;
    QJsonObject o;
    o.insert(QStringLiteral("direction"),
             t.job.direction == FileTransfer::Direction::Pull ? QStringLiteral("pull") : QStringLiteral("push"));
    o.insert(QStringLiteral("remote"), t.job.remote);
    o.insert(QStringLiteral("local"), QDir::toNativeSeparators(t.job.local));
    o.insert(QStringLiteral("state"), transferStateWord(t.state));
    o.insert(QStringLiteral("size"), countOrNull(t.size));
    o.insert(QStringLiteral("md5"), textOrNull(t.md5));
    o.insert(QStringLiteral("error"), textOrNull(t.error));
    o.insert(QStringLiteral("grew_to"), countOrNull(t.grewTo));
    // Rounded to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
    o.insert(QStringLiteral("seconds"), started ? QJsonValue(qRound64(t.seconds * 1000) / 1000.0) : QJsonValue(QJsonValue::Null));
    return o;
}

// "2 ok, 1 failed": a box's files by state, in a fixed order.
QString transferCounts(const QVector<TransferOutcome>& transfers)
{
    using State = TransferOutcome::State;
    QStringList parts;
    // States that no file is in are left out, so a box without files gives an empty text.
    for (const State state : {State::Ok, State::Failed, State::Cancelled, State::NotStarted}) {
        const auto n = std::count_if(transfers.cbegin(), transfers.cend(), [state](const TransferOutcome& t) { return t.state == state; });
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(transferStateWord(state));
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString commandStateWord(CommandOutcome::State state)
{
    // No default label, so a compiler can warn when a state is added without a word. NotSent
    // leaves the switch for the return below, which also gives every path a value.
    switch (state) {
    case CommandOutcome::State::Answered:
        return QStringLiteral("answered");
    case CommandOutcome::State::CutShort:
        return QStringLiteral("cut-short");
    case CommandOutcome::State::NotSent:
        break;
    }
    return QStringLiteral("not-sent");
}

QString transferStateWord(TransferOutcome::State state)
{
    switch (state) {
    case TransferOutcome::State::Ok:
        return QStringLiteral("ok");
    case TransferOutcome::State::Failed:
        return QStringLiteral("failed");
    case TransferOutcome::State::Cancelled:
        return QStringLiteral("cancelled");
    case TransferOutcome::State::NotStarted:
        break;
    }
    return QStringLiteral("not-started");
}

// The object keeps its keys sorted, so the order of the inserts has no effect on the line.
QByteArray boxJsonLine(const BoxResult& box, const QStringList& commands)
{
    QJsonObject o;
    o.insert(QStringLiteral("target"), box.target);
    // Lines count from 1; 0 means that the target came from the command line.
    o.insert(QStringLiteral("line"), box.line > 0 ? QJsonValue(box.line) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("device_number"), textOrNull(box.deviceNumber));
    o.insert(QStringLiteral("route"), textOrNull(box.route));
    o.insert(QStringLiteral("outcome"), outcomeOf(box));
    o.insert(QStringLiteral("exit_code"), box.ran ? QJsonValue(toInt(box.code)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("seconds"), qRound64(box.seconds * 1000) / 1000.0);
    o.insert(QStringLiteral("log"), textOrNull(box.logFile));
    QJsonArray outputs;
    for (int i = 0; i < commands.size(); ++i) {
        // Outputs are matched to commands by position. A box that did not get to its end may have
        // none, and each command then counts as not sent, so the array is as long as the command
        // list.
        const CommandOutcome outcome = i < box.outputs.size() ? box.outputs.at(i) : CommandOutcome{};
        // Null keeps a command that was not sent apart from one that was answered with nothing,
        // which has 0 bytes and a hash.
        const bool sent = outcome.state != CommandOutcome::State::NotSent;
        QJsonObject c;
        c.insert(QStringLiteral("command"), commands.at(i));
        c.insert(QStringLiteral("state"), commandStateWord(outcome.state));
        c.insert(QStringLiteral("sha256"), sent ? QJsonValue(QString::fromLatin1(outcome.sha256)) : QJsonValue(QJsonValue::Null));
        c.insert(QStringLiteral("bytes"), sent ? QJsonValue(outcome.bytes) : QJsonValue(QJsonValue::Null));
        outputs.append(c);
    }
    o.insert(QStringLiteral("outputs"), outputs);
    QJsonArray transfers;
    for (const TransferOutcome& t : box.transfers)
        transfers.append(transferJson(t));
    o.insert(QStringLiteral("transfers"), transfers);
    // Compact output has no line breaks, and those inside strings are escaped, so the newline
    // added here is the only one and readers can split on it.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString summaryText(const QVector<BoxResult>& boxes, ExitCode stoppedBy)
{
    // The least width of the first column, enough for the word "target"; longer targets widen it
    // for all rows.
    int targetWidth = 6;
    bool copiesFiles = false;
    for (const BoxResult& box : boxes) {
        targetWidth = qMax(targetWidth, box.target.size());
        copiesFiles = copiesFiles || !box.transfers.isEmpty();
    }
    // The files' column only in a run that copies files: other runs' tables stay as they were.
    const QString filesHeader = QCoreApplication::translate("BoxResult", "files");
    // The header is translated and may hold characters wider than one column, so it is measured in
    // columns. The counts are plain English words and digits, for which the length is enough.
    int filesWidth = int(ProgressLine::columnsOf(filesHeader));
    for (const BoxResult& box : boxes)
        filesWidth = qMax(filesWidth, int(transferCounts(box.transfers).size()));
    // Makes the header and the box rows alike, so that they line up. Negative widths pad on the
    // right.
    const auto row = [&](const QString& target, const QString& route, const QString& outcome, const QString& files,
                         const QString& time) {
        const QString head = QStringLiteral("%1  %2  %3").arg(target, -targetWidth).arg(route, -6).arg(outcome, -17);
        // Padded by hand because the width is in screen columns, not characters: beside "2 ok, 1
        // failed" (14), "3 ok" gets 10 spaces.
        const QString filesColumn = copiesFiles
            ? QStringLiteral("  ") + files + QString(qMax(0, filesWidth - ProgressLine::columnsOf(files)), QLatin1Char(' '))
            : QString();
        // Trimming drops the blanks that a row without a time would end with.
        return (head + filesColumn + QStringLiteral("  ") + time).trimmed() + QLatin1Char('\n');
    };
    QString text = row(QCoreApplication::translate("BoxResult", "target"), QCoreApplication::translate("BoxResult", "route"),
                       QCoreApplication::translate("BoxResult", "outcome"), filesHeader,
                       QCoreApplication::translate("BoxResult", "time"));
    // A sorted map, so the outcomes in the closing count come in alphabetical order, whatever the
    // order of the boxes.
    QMap<QString, int> counts;
    QStringList stoppedAt;
    for (const BoxResult& box : boxes) {
        const QString outcome = outcomeOf(box);
        ++counts[outcome];
        // Only boxes that were running when the stop came have a stop as their code; those never
        // begun are counted as "not-run" and not named.
        if (box.ran && isStop(box.code))
            stoppedAt << box.target;
        text += row(box.target, box.route.isEmpty() ? QStringLiteral("-") : box.route, outcome,
                    transferCounts(box.transfers), box.ran ? QStringLiteral("%1 s").arg(box.seconds, 0, 'f', 1) : QString());
    }
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    // Two texts rather than a plural form: English needs no translation file of its own.
    text += (boxes.size() == 1 ? QCoreApplication::translate("BoxResult", "%1 box: %2")
                               : QCoreApplication::translate("BoxResult", "%1 boxes: %2"))
                .arg(boxes.size())
                .arg(parts.join(QStringLiteral(", ")));
    if (isStop(stoppedBy)) {
        // The boxes in flight, in the order of the list; a long list ends with how many more.
        constexpr int kNamed = 3;
        // With five boxes stopped this gives "a, b, c and 2 more"; with three or fewer, just their
        // names.
        QString where = stoppedAt.mid(0, kNamed).join(QStringLiteral(", "));
        if (stoppedAt.size() > kNamed)
            where = QCoreApplication::translate("BoxResult", "%1 and %2 more").arg(where).arg(stoppedAt.size() - kNamed);
        // A stop can also fall when no box is in flight; the text then says so instead of naming
        // none.
        text += stoppedAt.isEmpty() ? QCoreApplication::translate("BoxResult", "; stopped by %1 between boxes").arg(stopName(stoppedBy))
                                    : QCoreApplication::translate("BoxResult", "; stopped by %1 at %2").arg(stopName(stoppedBy), where);
    }
    return text + QLatin1Char('\n');
}
