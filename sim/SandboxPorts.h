#pragma once

#include "util/Ports.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <utility>

// Where rd-sandbox listens: the cloud's login and remote-command services, the relay, and the
// one agent port and one web port that every direct box shares (0 when there is none). The
// defaults are the console's fixed ports. The sandbox prints them as its "ready" line; tests
// that start it on free ports read them back from that line.
struct SandboxPorts {
    quint16 login = 18443;
    quint16 command = kCloudCommandPort;
    quint16 relay = kRelayPort;
    quint16 agent = kBoxDebugPort;
    quint16 web = stbHttpPort();

    // "ready login=18443 command=11443 relay=19246 agent=19247 web=12080"
    [[nodiscard]] QString readyLine() const
    {
        return QStringLiteral("ready login=%1 command=%2 relay=%3 agent=%4 web=%5")
            .arg(login)
            .arg(command)
            .arg(relay)
            .arg(agent)
            .arg(web);
    }

    // The ports of a ready line; nothing when the line is not one or lacks one of the five.
    [[nodiscard]] static std::optional<SandboxPorts> fromReadyLine(const QString& line)
    {
        const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) != QLatin1String("ready"))
            return std::nullopt;
        SandboxPorts ports;
        const std::pair<const char*, quint16*> fields[] = {{"login", &ports.login}, {"command", &ports.command},
            {"relay", &ports.relay}, {"agent", &ports.agent}, {"web", &ports.web}};
        for (const auto& [name, field] : fields) {
            const QString key = QLatin1String(name) + QLatin1Char('=');
            const auto word = std::find_if(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(key); });
            bool ok = false;
            const uint value = word == words.end() ? 0 : word->mid(key.size()).toUInt(&ok);
            if (!ok || value > 65535)
                return std::nullopt;
            *field = static_cast<quint16>(value);
        }
        return ports;
    }
};
