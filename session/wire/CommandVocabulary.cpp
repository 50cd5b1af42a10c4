/*
 * Gives a few command-line texts their fixed meaning by case-sensitive comparison, with no state
 * that changes between calls. One table of directory tokens feeds both the list for Tab and the
 * expansion of a "cd" line, so a new entry reaches both at once. Its place in the table also sets
 * its priority when a line holds several tokens.
 */
#include "session/wire/CommandVocabulary.h"

namespace {

struct DirectoryShortcut {
    QLatin1String token;
    QLatin1String command;
};

// The order is the box's own: the first token found wins, and Tab cycles in this order.
const DirectoryShortcut kDirectories[] = {
    {QLatin1String("<exe>"), QLatin1String("cd /system/bin/marvoKtv")},
    {QLatin1String("<config>"), QLatin1String("cd /system/bin/marvoKtv/sdcard/marvoKtv")},
    {QLatin1String("<disk>"), QLatin1String("cd /system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks")},
    {QLatin1String("<data>"), QLatin1String("cd /system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data")},
};

} // namespace

CommandVocabulary::LocalMeaning CommandVocabulary::localMeaningOf(const QString& line)
{
    // The whole trimmed line must match: " reboot " is Reboot, while "reboot now" is None.
    const QString text = line.trimmed();
    if (text == QLatin1String("exit") || text == QLatin1String("quit"))
        return LocalMeaning::Disconnect;
    if (text == QLatin1String("reboot"))
        return LocalMeaning::Reboot;
    return LocalMeaning::None;
}

bool CommandVocabulary::isSingleBoxCommand(const QString& line)
{
    return localMeaningOf(line) != LocalMeaning::None;
}

const QStringList& CommandVocabulary::directoryShortcuts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList tokens = [] {
        QStringList list;
        for (const DirectoryShortcut& directory : kDirectories)
            list << directory.token;
        return list;
    }();
    return tokens;
}

QString CommandVocabulary::expandShortcut(const QString& command)
{
    // The command is not trimmed here: " cd <exe>" with a leading blank comes back unchanged.
    if (!command.startsWith(QLatin1String("cd ")) || command.indexOf(QLatin1Char('<'), 3) < 0)
        return command;
    for (const DirectoryShortcut& directory : kDirectories) {
        // Text around the token is lost: "cd <disk>/x" becomes the plain "cd" to the disk
        // directory.
        if (command.indexOf(directory.token, 3) >= 0)
            return directory.command;
    }
    return command;
}

int CommandVocabulary::responseIntervalMs(const QString& command, bool relayRoute)
{
    // The trailing blank is part of the match: a bare "top" gets the route's ordinary wait.
    if (command.startsWith(QLatin1String("top ")) || command.startsWith(QLatin1String("pm install ")))
        return 12000;
    return relayRoute ? 5000 : 2000;
}

QString CommandVocabulary::debugLogPageCommand()
{
    return QStringLiteral("query vod/debuglog.html");
}
