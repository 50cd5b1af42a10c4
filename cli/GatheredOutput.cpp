/*
 * Builds one report out of all the boxes' results, command by command. For each command a pass
 * over the boxes sorts them into three bins: groups that share an output's hash, boxes cut short,
 * and boxes the command was not sent to. The groups are then ordered and written with the text
 * found under their hash in `outputs`, and the two other bins follow as single lines.
 */
#include "cli/GatheredOutput.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct Group {
    QByteArray sha256;
    QStringList targets;
    int firstBox = 0;
};

QString outcomeOf(const BoxResult& box)
{
    return box.ran ? outcomeWord(box.code) : QStringLiteral("not-run");
}

QByteArray line(const QString& text)
{
    return text.toUtf8() + '\n';
}

} // namespace

QByteArray gatheredText(const QStringList& commands, const QVector<BoxResult>& boxes,
                        const QHash<QByteArray, QByteArray>& outputs)
{
    QByteArray text;
    for (int c = 0; c < commands.size(); ++c) {
        if (c > 0)
            text += '\n';
        text += line(QStringLiteral("== %1 (%2/%3)").arg(commands.at(c)).arg(c + 1).arg(commands.size()));
        QVector<Group> groups;
        QStringList cutShort;
        QStringList notSent;
        for (int b = 0; b < boxes.size(); ++b) {
            const BoxResult& box = boxes.at(b);
            // A box may hold fewer outcomes than there are commands; the size check keeps at(c) in
            // range and a default CommandOutcome stands in for the absent entry.
            const CommandOutcome outcome = c < box.outputs.size() ? box.outputs.at(c) : CommandOutcome{};
            const QString withOutcome = QStringLiteral("%1 (%2)").arg(box.target, outcomeOf(box));
            if (outcome.state == CommandOutcome::State::CutShort) {
                cutShort << withOutcome;
                continue;
            }
            if (outcome.state == CommandOutcome::State::NotSent) {
                notSent << withOutcome;
                continue;
            }
            // Outputs are compared by hash alone, never by their text. A group is created at the
            // first box that gives its output, so `b` is its lowest box index and later boxes only
            // add their target.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.sha256 == outcome.sha256; });
            if (group == groups.end())
                group = groups.insert(groups.end(), Group{outcome.sha256, {}, b});
            group->targets << box.target;
        }
        // With outputs x, y, y, x from boxes 0 to 3, both groups have two targets and x comes
        // first (firstBox 0 against 1); a fifth box answering y would put y first.
        std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
            return a.targets.size() != b.targets.size() ? a.targets.size() > b.targets.size() : a.firstBox < b.firstBox;
        });
        for (const Group& group : qAsConst(groups)) {
            const QByteArray output = outputs.value(group.sha256);
            const QString count = group.targets.size() == 1 ? QCoreApplication::translate("GatheredOutput", "1 box") : QCoreApplication::translate("GatheredOutput", "%1 boxes").arg(group.targets.size());
            const QString names = group.targets.join(QStringLiteral(", "));
            if (output.isEmpty()) {
                text += line(QStringLiteral("-- ") + QCoreApplication::translate("GatheredOutput", "%1, empty output: %2").arg(count, names));
                continue;
            }
            text += line(QStringLiteral("-- %1: %2").arg(count, names));
            text += output;
            // The line feed is added only where the output lacks one, so that the next "--" or
            // "==" line starts at the left edge.
            if (!output.endsWith('\n'))
                text += '\n';
        }
        if (!cutShort.isEmpty())
            text += line(QStringLiteral("-- ") + QCoreApplication::translate("GatheredOutput", "cut short: %1").arg(cutShort.join(QStringLiteral(", "))));
        if (!notSent.isEmpty())
            text += line(QStringLiteral("-- ") + QCoreApplication::translate("GatheredOutput", "not sent: %1").arg(notSent.join(QStringLiteral(", "))));
    }
    return text;
}
