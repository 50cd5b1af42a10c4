#pragma once

#include <QString>
#include <QtGlobal>

// Whether and where the console writes its session logs (docs/session-logs.md), and how many it
// keeps: the settings group "SessionLogs", read each time a log opens. A process writes logs only
// once it has a default folder (the console's start-up gives its data folder, a test a folder of
// its own); without one, whatever the settings say, nothing is written.
struct SessionLogSettings {
    bool enabled = false;
    QString folder;                             // absolute, cleaned
    int maxAgeDays = 30;                        // older logs are removed
    qint64 maxTotalBytes = qint64(500) << 20;   // beyond this in total, the oldest are removed
    bool withoutColours = false;                // output written without its SGR sequences

    // The keys of the group (their values' meaning in docs/ui.md, "What is kept between runs").
    static constexpr const char* kEnabledKey = "SessionLogs/enabled";
    static constexpr const char* kFolderKey = "SessionLogs/folder";
    static constexpr const char* kMaxAgeDaysKey = "SessionLogs/maxAgeDays";
    static constexpr const char* kMaxTotalMbKey = "SessionLogs/maxTotalMB";
    static constexpr const char* kWithoutColoursKey = "SessionLogs/withoutColours";

    // The settings as stored, over this process's default folder. A relative folder lies in
    // the home folder; a limit that is not a positive number keeps its default.
    [[nodiscard]] static SessionLogSettings load();

    // Gives this process its default folder and so switches logging on (empty: off again).
    static void setDefaultFolder(const QString& folder);
    [[nodiscard]] static QString defaultFolder();
    // The console's default: "logs" in the application's data folder.
    [[nodiscard]] static QString standardFolder();
};
