/*
 * Walks the arguments once and writes each recognised option straight into the endpoints, so a
 * repeated --console-port ends with its last value. On a bad value it fills the error text and
 * stops there; options handled before it have already been applied.
 */
#include "app/ConsoleOptions.h"

#include "util/Endpoints.h"
#include "util/PortsSpec.h"

bool applyConsoleOptions(const QStringList& arguments, Endpoints& e, QString* error)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString name = argument;
        QString value;
        const int eq = argument.indexOf(QLatin1Char('='));
        // Only the first '=' splits: "--ports=a=1" gives the name "--ports" and the value "a=1".
        if (eq > 0) {
            name = argument.left(eq);
            value = argument.mid(eq + 1);
        }
        if (name != QLatin1String("--console-port") && name != QLatin1String("--ports"))
            continue;
        // "--ports=" has its '=' and so keeps an empty value; it does not take the next argument.
        if (eq < 0) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--console-port")) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // The range is checked before the cast, which would turn 65536 into 0.
            if (!ok || port > 65535) {
                *error = QStringLiteral("--console-port takes a port number (0 to 65535)");
                return false;
            }
            e.consoleUdpPort = static_cast<quint16>(port);
        } else if (const PortsSpecProblem problem = applyPorts(value, e); problem.kind != PortsSpecProblem::Kind::None) {
            *error = QStringLiteral("--ports: \"%1\" is not a port of login, command, relay, agent or web").arg(problem.word);
            return false;
        }
    }
    return true;
}
