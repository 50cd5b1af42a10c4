/*
 * Builds the whole simulated environment, connects its parts and takes it down again. start()
 * binds the box agents, the relay, the two cloud services and the web services of the direct
 * boxes, and only then starts the HTTP threads. An activation request from any of these services
 * ends in activateByNumber(), which hands it over to the agent's thread. The agent list is read
 * without a lock, so it must be complete before the listeners start and must outlive them.
 */
#include "sim/Sandbox.h"

#include "sim/BoxAgent.h"
#include "sim/BoxWebService.h"
#include "sim/CloudLoginService.h"
#include "sim/DatagramRelay.h"
#include "sim/HttpService.h"
#include "sim/LoginGrants.h"
#include "sim/RemoteCommandService.h"
#include "sim/SandboxLog.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Rounds of drawing a free port number that every direct box can take, before giving up.
constexpr int kSharedPortRounds = 20;

} // namespace

Sandbox::Sandbox(SandboxConfig sandboxConfig, QObject* parent)
    : QObject(parent), config(std::move(sandboxConfig))
{
}

Sandbox::~Sandbox()
{
    stop();
}

// A number that no agent has is ignored without a message.
void Sandbox::activateByNumber(const QString& number, const QString& by)
{
    for (const auto& agent : agents) {
        if (agent->box().number == number) {
            // Called on an HTTP worker thread: the agent itself is only touched on its own thread.
            QPointer<BoxAgent> target(agent.get());
            // The call is queued, so the HTTP handler does not wait for the activation. The
            // guarded pointer is tested on the agent's thread, when the call is finally run.
            QMetaObject::invokeMethod(
                agent.get(), [target, by] { if (target) target->activate(by); }, Qt::QueuedConnection);
            return;
        }
    }
}

// The console sends to one agent port and one web port whatever a direct box's address, so
// every direct box listens on the same two numbers. Asked for any port, the first direct box
// takes a free one and the others follow; when one finds it taken on its own address, the
// round starts over with a new number.
bool Sandbox::bindAgents(QString* error)
{
    // Each round binds all agents anew, including those that are not direct, because a new shared
    // number affects every direct box.
    for (int round = 1;; ++round) {
        agents.clear();
        quint16 shared = 0;
        bool drawnNumberTaken = false;
        QString why;
        for (const BoxConfig& box : config.boxes) {
            const bool direct = !box.address.isEmpty();
            // Until a direct box is bound, `shared` is 0 and the configured port is used. If that
            // is 0 and the first direct box gets 50000, the next ones ask for 50000 too.
            const quint16 port = !direct ? box.agentPort : shared != 0 ? shared : config.ports.agent;
            auto agent = std::make_unique<BoxAgent>(box, config);
            if (!agent->bind(direct ? box.address : QStringLiteral("127.0.0.1"), port, &why)) {
                // Only a drawn number is worth another round. A configured port, a box that is not
                // direct or the first direct box would meet the same request again.
                drawnNumberTaken = direct && shared != 0 && config.ports.agent == 0;
                break;
            }
            if (direct)
                shared = agent->port();
            agents.push_back(std::move(agent));
        }
        // Success is read from the empty reason, so bind() has to give a text whenever it fails.
        if (why.isEmpty()) {
            boundPorts.agent = shared;
            return true;
        }
        if (!drawnNumberTaken || round == kSharedPortRounds) {
            *error = why;
            return false;
        }
    }
}

// Works like bindAgents(), with a shared number of its own for the web ports. Boxes without an
// address get no web service.
bool Sandbox::bindWebServices(QString* error)
{
    for (int round = 1;; ++round) {
        // Listeners go before the services their handlers use, as in stop().
        webHttp.clear();
        webServices.clear();
        quint16 shared = 0;
        bool drawnNumberTaken = false;
        QString why;
        for (const BoxConfig& box : config.boxes) {
            if (box.address.isEmpty())
                continue;
            auto web = std::make_unique<HttpService>(QStringLiteral("web service of box ") + box.number);
            if (!web->bind(box.address, shared != 0 ? shared : config.ports.web, &why)) {
                drawnNumberTaken = shared != 0 && config.ports.web == 0;
                break;
            }
            shared = web->port();
            const QString number = box.number;
            // The callback runs on a worker thread after this loop has ended, so it holds its own
            // copy of the number.
            auto service = std::make_unique<BoxWebService>(number, config.activationDelayMs, box.refusesActivation, [this, number] {
                activateByNumber(number, QStringLiteral("the box's web service"));
            });
            service->install(web->server());
            webServices.push_back(std::move(service));
            webHttp.push_back(std::move(web));
        }
        if (why.isEmpty()) {
            boundPorts.web = shared;
            return true;
        }
        if (!drawnNumberTaken || round == kSharedPortRounds) {
            *error = why;
            return false;
        }
    }
}

// The certificate files are looked for before anything is created, so this failure needs no
// clean-up. Later failures go through fail(), which closes what is already bound.
bool Sandbox::start(QString* error)
{
    const QString cert = QDir(config.pkiDir).filePath(QStringLiteral("server.pem"));
    const QString key = QDir(config.pkiDir).filePath(QStringLiteral("server.key"));
    if (!QFileInfo::exists(cert) || !QFileInfo::exists(key)) {
        *error = QStringLiteral("no server.pem/server.key in %1 (build the rd_pki target or pass --pki)")
                     .arg(config.pkiDir.isEmpty() ? QStringLiteral("(no folder given)") : config.pkiDir);
        return false;
    }

    auto fail = [&](const QString& why) {
        *error = why;
        stop();
        return false;
    };

    // Boxes first: the relay and the services need to find them.
    QString why;
    if (!bindAgents(&why))
        return fail(why);

    relay = std::make_unique<DatagramRelay>(
        config.headerBias,
        [this](qint32 number) -> std::optional<DatagramRelay::Endpoint> {
            // Only boxes marked for the relay can be found. The number is compared as an integer,
            // so leading zeros in its text make no difference.
            for (const auto& agent : agents) {
                if (agent->box().viaRelay && agent->box().number.toLongLong() == number)
                    return DatagramRelay::Endpoint{agent->address(), agent->port()};
            }
            return std::nullopt;
        },
        config.relayIdleSeconds);
    relay->setAnswerHeader(config.answerHeader);
    if (!relay->bind(config.cloudAddress, config.ports.relay, &why))
        return fail(why);
    boundPorts.relay = relay->port();

    // Both services share this object: the login service gets it for writing, the command service
    // only reads it.
    grants = std::make_unique<LoginGrants>(std::chrono::seconds(config.loginGrantSeconds));
    login = std::make_unique<CloudLoginService>(config, *grants);
    command = std::make_unique<RemoteCommandService>(config, *grants, [this](const QString& number) {
        activateByNumber(number, QStringLiteral("the cloud remote-command service"));
    });

    loginHttp = std::make_unique<HttpService>(QStringLiteral("login service"), cert, key);
    if (!loginHttp->bind(config.cloudAddress, config.ports.login, &why))
        return fail(why);
    // Handlers are installed between bind() and start(), so no request can arrive before its
    // handler is there.
    login->install(loginHttp->server());
    boundPorts.login = loginHttp->port();

    commandHttp = std::make_unique<HttpService>(QStringLiteral("remote-command service"), cert, key);
    if (!commandHttp->bind(config.cloudAddress, config.ports.command, &why))
        return fail(why);
    command->install(commandHttp->server());
    boundPorts.command = commandHttp->port();

    if (!bindWebServices(&why))
        return fail(why);

    // The header is optional and shown as eight hexadecimal digits: 26 appears as 0x0000001a.
    if (config.answerHeader)
        qCInfo(lcSimRelay).noquote() << QStringLiteral("every answer of the boxes and the relay carries the header 0x%1")
                                            .arg(*config.answerHeader, 8, 16, QLatin1Char('0'));
    // No HTTP thread runs until every bind has succeeded, so a failed start never has a handler at
    // work on half-built services.
    loginHttp->start();
    commandHttp->start();
    for (const auto& web : webHttp)
        web->start();
    return true;
}

// Works on a partly started sandbox and when called twice, as resetting an empty pointer or
// clearing an empty list does nothing. Both the destructor and a failed start rely on this.
void Sandbox::stop()
{
    // Listeners first: their handlers use the services.
    webHttp.clear();
    commandHttp.reset();
    loginHttp.reset();
    webServices.clear();
    // The login and command services refer to the grants and go before them. The relay's lookup
    // walks the agents, so these go last.
    command.reset();
    login.reset();
    grants.reset();
    relay.reset();
    agents.clear();
}

QStringList Sandbox::summary() const
{
    QStringList lines;
    for (const auto& agent : agents) {
        const BoxConfig& box = agent->box();
        // Both values are filled in with one call, so a "%1" or "%2" within a number or name is
        // not taken for a placeholder.
        QString line = QStringLiteral("box %1 %2").arg(box.number, box.name);
        if (!box.mac.isEmpty())
            line += QStringLiteral(" mac=") + box.mac;
        if (!box.address.isEmpty())
            line += QStringLiteral(" direct=%1 agent=%2 web=%3").arg(box.address).arg(agent->port()).arg(boundPorts.web);
        else
            line += QStringLiteral(" agent=%1:%2").arg(agent->address().toString()).arg(agent->port());
        if (box.viaRelay)
            line += QStringLiteral(" relay");
        if (agent->isActive())
            line += QStringLiteral(" active");
        lines << line;
    }
    // After a failed start or a stop these pointers are null, so the ready line is left out.
    if (loginHttp && commandHttp && relay)
        lines << boundPorts.readyLine();
    return lines;
}
