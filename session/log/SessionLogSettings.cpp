/*
 * Reads the session log settings from QSettings, over the defaults of the struct and a default
 * folder held once per process. setDefaultFolder() has to come before load(): without a default
 * folder load() returns logging off and no folder, and does not look at the stored values.
 */
#include "session/log/SessionLogSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString& processDefaultFolder()
{
    static QString folder;
    return folder;
}

// A positive whole number stored under `key`, else `fallback`.
qint64 positiveValue(const QSettings& settings, const char* key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = settings.value(QLatin1String(key)).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}
} // namespace

SessionLogSettings SessionLogSettings::load()
{
    SessionLogSettings s;
    if (processDefaultFolder().isEmpty())
        return s;
    const QSettings settings;
    // The fallback is true although the struct starts with false: once there is a default folder,
    // logging is on unless a stored value turns it off.
    s.enabled = settings.value(QLatin1String(kEnabledKey), true).toBool();
    QString folder = settings.value(QLatin1String(kFolderKey)).toString().trimmed();
    if (folder.isEmpty())
        folder = processDefaultFolder();
    else if (QDir::isRelativePath(folder))
        folder = QDir::home().filePath(folder);
    s.folder = QDir::cleanPath(folder);
    s.maxAgeDays = int(qMin<qint64>(positiveValue(settings, kMaxAgeDaysKey, s.maxAgeDays), 100000));
    // Stored in units of 2^20 bytes: the default goes down to 500 as the fallback and back up by
    // the same shift. The cap of 2^30 units gives 2^50 bytes, so the shift cannot overflow.
    s.maxTotalBytes = qMin<qint64>(positiveValue(settings, kMaxTotalMbKey, s.maxTotalBytes >> 20), qint64(1) << 30) << 20;
    s.withoutColours = settings.value(QLatin1String(kWithoutColoursKey), false).toBool();
    return s;
}

void SessionLogSettings::setDefaultFolder(const QString& folder)
{
    processDefaultFolder() = folder;
}

QString SessionLogSettings::defaultFolder()
{
    return processDefaultFolder();
}

QString SessionLogSettings::standardFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("logs"));
}
