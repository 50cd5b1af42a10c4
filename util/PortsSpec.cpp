#include "util/PortsSpec.h"

#include "util/Endpoints.h"

#include <QRegularExpression>
#include <QStringList>

PortsSpecProblem applyPorts(const QString& spec, Endpoints& e)
{
    const QStringList words = spec.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word == QLatin1String("ready"))
            continue; // rd-sandbox's ready line may be passed as it stands
        const int eq = word.indexOf(QLatin1Char('='));
        bool ok = false;
        const uint value = eq > 0 ? word.mid(eq + 1).toUInt(&ok) : 0;
        // 0 is what rd-sandbox reports for a listener it does not have: nothing answers there.
        if (!ok || value > 65535)
            return {PortsSpecProblem::Kind::NotNamePort, word};
        const auto port = static_cast<quint16>(value);
        const QString name = word.left(eq);
        if (name == QLatin1String("login")) {
            // The login service is the console host's port; the host stays the build's.
            QString host = e.consoleHost;
            const int end = host.startsWith(QLatin1Char('[')) ? host.indexOf(QLatin1Char(']')) + 1
                                                              : host.indexOf(QLatin1Char(':'));
            if (end > 0)
                host.truncate(end);
            e.consoleHost = host + QLatin1Char(':') + QString::number(port);
        } else if (name == QLatin1String("command")) {
            e.cloudCommandPort = port;
        } else if (name == QLatin1String("relay")) {
            e.relayPort = port;
        } else if (name == QLatin1String("agent")) {
            e.boxDebugPort = port;
        } else if (name == QLatin1String("web")) {
            e.boxWebPort = port;
        } else {
            return {PortsSpecProblem::Kind::UnknownName, name};
        }
    }
    return {};
}
