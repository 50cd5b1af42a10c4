#include "cli/TargetList.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

bool TargetList::parse(const QByteArray& text, QString* error)
{
    QStringList found;
    QVector<int> foundLines;
    const QList<QByteArray> rows = text.split('\n');
    for (int i = 0; i < rows.size(); ++i) {
        QString line = QString::fromUtf8(rows.at(i));
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed(); // also drops the CR of a file written on Windows
        if (line.isEmpty())
            continue;
        for (const QChar c : line) {
            if (c.isSpace()) {
                *error = tr("line %1: one target a line (\"%2\")").arg(i + 1).arg(line);
                return false;
            }
        }
        found << line;
        foundLines << i + 1;
    }
    if (found.isEmpty()) {
        *error = tr("no target in the file");
        return false;
    }
    targets = found;
    lines = foundLines;
    return true;
}

bool TargetList::read(const QString& path, QString* error)
{
    // "-" is standard input, as for most tools that take a file: the list can come from a pipe.
    const bool standardInput = path == QLatin1String("-");
    QFile file;
    bool opened = false;
    if (standardInput) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    const QString name = standardInput ? tr("standard input") : path;
    if (!opened) {
        *error = QStringLiteral("%1: %2").arg(name, file.errorString());
        return false;
    }
    QString reason;
    if (!parse(file.readAll(), &reason)) {
        *error = name + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

namespace {
// The target as a portable file name: ":" (a MAC address) becomes "-", as the console's own file
// names have it; anything but letters, digits, ".", "-" and "_" becomes "_": nothing that could
// leave a folder, hide a file, or be refused by Windows (\ / : * ? " < > | and control characters).
QString safeStem(const QString& target)
{
    QString stem;
    for (const QChar c : target) {
        if (c == QLatin1Char(':'))
            stem += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            stem += c;
        else
            stem += QLatin1Char('_'); // "/", "\", blanks, control characters ...
    }
    // Neither ".", ".." nor a hidden file: a leading dot becomes "_".
    if (stem.isEmpty() || stem.startsWith(QLatin1Char('.')))
        stem = QLatin1Char('_') + stem.mid(1);
    // Windows opens a device for these names, whatever follows the first dot.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com\\d|lpt\\d)(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(stem).hasMatch())
        stem.prepend(QLatin1Char('_'));
    return stem;
}

QString unused(const QString& stem, const QString& suffix, QSet<QString>& used)
{
    QString name = stem + suffix;
    for (int n = 2; used.contains(name.toLower()); ++n)
        name = stem + QStringLiteral("-%1").arg(n) + suffix;
    used.insert(name.toLower());
    return name;
}
} // namespace

QString logFileName(const QString& target, QSet<QString>& used)
{
    return unused(safeStem(target), QStringLiteral(".log"), used);
}

QString transferFolderName(const QString& target, QSet<QString>& used)
{
    QString stem = safeStem(target);
    // Windows drops a trailing dot from a folder's name.
    if (stem.endsWith(QLatin1Char('.')))
        stem[stem.size() - 1] = QLatin1Char('_');
    return unused(stem, QString(), used);
}
