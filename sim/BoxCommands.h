#pragma once

#include "sim/BoxProfile.h"
#include "sim/BoxShell.h"
#include "sim/DebugLog.h"
#include "sim/FileGrower.h"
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

// The built-in commands of a simulated box's debug agent, run on its virtual file system by
// its shell (sim/BoxShell.h). Nothing here starts a process or touches a host file: every
// command is a function below or in ByteTools and BoxFileTools.
class BoxCommands : private BoxShell::Commands {
public:
    // One piece of output and how long after the previous piece it is due.
    struct Step {
        int delayMs = 0;
        QString text;
    };
    // What a command line produced: at least one step, or a `stream` the agent sends paced;
    // `reboot` asks the agent to restart the box right after the last step, `silenceSeconds`
    // to stay silent that long after it. `status` is the line's exit status (what $? shows next).
    struct Outcome {
        std::vector<Step> steps;
        bool reboot = false;
        int silenceSeconds = 0;
        std::optional<StreamRequest> stream;
        int status = 0;
    };

    BoxCommands(BoxIdentity boxIdentity, int installTakesSeconds, const BoxProfile& profile = BoxProfile());
    BoxCommands(const BoxCommands&) = delete;
    BoxCommands& operator=(const BoxCommands&) = delete;

    // Runs one command line (already trimmed by the console) and returns its output: what it
    // wrote to standard output and standard error, without the last line break.
    [[nodiscard]] Outcome run(const QString& commandLine);

    // The box goes down: background work ("grow") ends.
    void poweredOff();
    // The box came back from a reboot: working directory and log start over.
    void rebooted();

    [[nodiscard]] const QString& cwd() const { return workingDir; }
    [[nodiscard]] DebugLog& log() { return debugLog; }
    [[nodiscard]] const VirtualFileSystem& files() const { return fs; }

private:
    using Args = QStringList;

    int runCommand(const QStringList& argv, const CommandIo& io) override;
    [[nodiscard]] bool lacks(const QString& tool) const { return missingTools.contains(tool); }
    // A command that answers over time, run as the whole line (top, pm, stream, silence, reboot).
    Outcome runOnItsOwn(const QStringList& argv);
    int runBusybox(const Args& args, const CommandIo& io);

    QString pathError(const QString& command, const QString& path, VirtualFileSystem::Resolve how) const;

    int cmdCd(const Args& args, const CommandIo& io);
    int cmdLs(const Args& args, const CommandIo& io) const;
    int cmdCat(const Args& args, const CommandIo& io) const;
    int cmdUname(const Args& args, const CommandIo& io) const;
    int cmdDate(const Args& args, const CommandIo& io) const;
    int cmdPs(const Args& args, const CommandIo& io) const;
    int cmdGrow(const Args& args, const CommandIo& io);
    Outcome cmdTop(const Args& args) const;
    Outcome cmdPm(const Args& args);
    Outcome cmdStream(const Args& args) const;
    QString cmdDmesg() const;
    int cmdQuery(const Args& args, const CommandIo& io) const;
    QString topSnapshot(int iteration, int maxRows) const;

    BoxIdentity identity;
    int installSeconds;
    qint64 bootSeconds;
    VirtualFileSystem fs;
    DebugLog debugLog;
    QString workingDir;
    QStringList packages;
    QStringList missingTools;
    BoxShell shell;
    FileGrower grower;
};
