#pragma once

#include "sim/DebugLog.h"
#include "sim/StreamedOutput.h"
#include "sim/VirtualFileSystem.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Who the box is, as its commands report it.
struct BoxIdentity {
    QString number;
    QString name;
    QString mac;
    QString address;
};

// The built-in commands of a simulated box's debug agent, run on its virtual file system.
// Nothing here starts a process or touches a host file: every command is a function below.
class BoxCommands {
public:
    // One piece of output and how long after the previous piece it is due.
    struct Step {
        int delayMs = 0;
        QString text;
    };
    // What a command produced: at least one step, or a `stream` the agent sends paced;
    // `reboot` asks the agent to restart the box right after the last step, `silenceSeconds`
    // to stay silent that long after it.
    struct Outcome {
        std::vector<Step> steps;
        bool reboot = false;
        int silenceSeconds = 0;
        std::optional<StreamRequest> stream;
    };

    BoxCommands(BoxIdentity boxIdentity, int installTakesSeconds);

    // Runs one command line (already trimmed by the console) and returns its output.
    [[nodiscard]] Outcome run(const QString& commandLine);

    // The box came back from a reboot: working directory and log start over.
    void rebooted();

    [[nodiscard]] const QString& cwd() const { return workingDir; }
    [[nodiscard]] DebugLog& log() { return debugLog; }

    // Splits a command line into words: blanks separate, single and double quotes group,
    // a backslash escapes. Pipes, redirections, variables and command substitution are refused.
    // Returns false with a message for the user.
    [[nodiscard]] static bool splitWords(const QString& line, QStringList* words, QString* error);

private:
    using Args = QStringList;

    QString pathError(const QString& command, const QString& path, VirtualFileSystem::Resolve how) const;

    QString cmdCd(const Args& args);
    QString cmdLs(const Args& args) const;
    QString cmdCat(const Args& args) const;
    QString cmdUname(const Args& args) const;
    QString cmdDate(const Args& args) const;
    QString cmdPs(const Args& args) const;
    Outcome cmdTop(const Args& args) const;
    Outcome cmdPm(const Args& args);
    Outcome cmdStream(const Args& args) const;
    QString cmdDmesg() const;
    QString cmdQuery(const Args& args) const;
    QString topSnapshot(int iteration, int maxRows) const;

    BoxIdentity identity;
    int installSeconds;
    qint64 bootSeconds;
    VirtualFileSystem fs;
    DebugLog debugLog;
    QString workingDir;
    QStringList packages;
};
