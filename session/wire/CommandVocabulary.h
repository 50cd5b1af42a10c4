#pragma once

#include <QString>
#include <QStringList>

// The words of the command line that have a meaning of their own, in one place: the console's
// connection, its window (through the list model's properties) and rd-exec all read them here.
class CommandVocabulary
{
public:
    // What a command line means to the console itself, before anything is sent.
    enum class LocalMeaning {
        None,       // an ordinary command for the box
        Disconnect, // "exit" or "quit": the console leaves the box and sends nothing
        Reboot,     // "reboot": sent, then the console waits for the box to come back
    };

    // The meaning of a command line as typed (blanks around it do not count).
    [[nodiscard]] static LocalMeaning localMeaningOf(const QString& line);
    // True for the lines that only make sense for one box at a time ("exit", "quit", "reboot").
    [[nodiscard]] static bool isSingleBoxCommand(const QString& line);

    // The box's well-known directories as "cd" takes them ("cd <config>"), in the order Tab
    // cycles through them on the command line.
    [[nodiscard]] static const QStringList& directoryShortcuts();
    // "cd <exe>", "cd <config>", "cd <disk>", "cd <data>": the first token found (in the order
    // above, anywhere from index 3) replaces the whole command with the "cd" to its directory;
    // any other command is returned unchanged.
    [[nodiscard]] static QString expandShortcut(const QString& command);

    // How long the console waits for an answer per expiry after `command`: 12000 ms for "top "
    // and "pm install " commands (as typed), else 5000 ms on the relay route, 2000 ms direct.
    [[nodiscard]] static int responseIntervalMs(const QString& command, bool relayRoute);

    // The command that asks the box for its debug-log page: a new connection's command line
    // offers it.
    [[nodiscard]] static QString debugLogPageCommand();
};
