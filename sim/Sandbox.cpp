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

Sandbox::Sandbox(SandboxConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config))
{
}

Sandbox::~Sandbox()
{
    stop();
}

void Sandbox::activateByNumber(const QString& number, const QString& by)
{
    for (const auto& agent : agents_) {
        if (agent->box().number == number) {
            // Called on an HTTP worker thread: the agent itself is only touched on its own thread.
            QPointer<BoxAgent> target(agent.get());
            QMetaObject::invokeMethod(
                agent.get(), [target, by] { if (target) target->activate(by); }, Qt::QueuedConnection);
            return;
        }
    }
}

bool Sandbox::start(QString* error)
{
    const QString cert = QDir(config_.pkiDir).filePath(QStringLiteral("server.pem"));
    const QString key = QDir(config_.pkiDir).filePath(QStringLiteral("server.key"));
    if (!QFileInfo::exists(cert) || !QFileInfo::exists(key)) {
        *error = QStringLiteral("no server.pem/server.key in %1 (build the rd_pki target or pass --pki)")
                     .arg(config_.pkiDir.isEmpty() ? QStringLiteral("(no folder given)") : config_.pkiDir);
        return false;
    }

    auto fail = [&](const QString& why) {
        *error = why;
        stop();
        return false;
    };

    // Boxes first: the relay and the services need to find them.
    for (const BoxConfig& box : config_.boxes) {
        auto agent = std::make_unique<BoxAgent>(box, config_);
        QString why;
        const bool bound = box.address.isEmpty() ? agent->bind(QStringLiteral("127.0.0.1"), box.agentPort, &why)
                                                 : agent->bind(box.address, config_.agentPort, &why);
        if (!bound)
            return fail(why);
        agents_.push_back(std::move(agent));
    }

    relay_ = std::make_unique<DatagramRelay>(
        config_.headerBias,
        [this](qint32 number) -> std::optional<DatagramRelay::Endpoint> {
            for (const auto& agent : agents_) {
                if (agent->box().viaRelay && agent->box().number.toLongLong() == number)
                    return DatagramRelay::Endpoint{agent->address(), agent->port()};
            }
            return std::nullopt;
        },
        config_.relayIdleSeconds);
    QString why;
    if (!relay_->bind(config_.cloudAddress, config_.relayPort, &why))
        return fail(why);

    grants_ = std::make_unique<LoginGrants>(std::chrono::seconds(config_.loginGrantSeconds));
    login_ = std::make_unique<CloudLoginService>(config_, *grants_);
    command_ = std::make_unique<RemoteCommandService>(config_, *grants_, [this](const QString& number) {
        activateByNumber(number, QStringLiteral("the cloud remote-command service"));
    });

    auto loginHttp = std::make_unique<HttpService>(QStringLiteral("login service"), cert, key);
    if (!loginHttp->bind(config_.cloudAddress, config_.loginPort, &why))
        return fail(why);
    login_->install(loginHttp->server());
    http_.push_back(std::move(loginHttp));

    auto commandHttp = std::make_unique<HttpService>(QStringLiteral("remote-command service"), cert, key);
    if (!commandHttp->bind(config_.cloudAddress, config_.commandPort, &why))
        return fail(why);
    command_->install(commandHttp->server());
    http_.push_back(std::move(commandHttp));

    for (const BoxConfig& box : config_.boxes) {
        if (box.address.isEmpty())
            continue;
        auto web = std::make_unique<HttpService>(QStringLiteral("web service of box ") + box.number);
        if (!web->bind(box.address, config_.webPort, &why))
            return fail(why);
        const QString number = box.number;
        auto service = std::make_unique<BoxWebService>(number, [this, number] {
            activateByNumber(number, QStringLiteral("the box's web service"));
        });
        service->install(web->server());
        webServices_.push_back(std::move(service));
        http_.push_back(std::move(web));
    }

    for (const auto& service : http_)
        service->start();
    return true;
}

void Sandbox::stop()
{
    for (const auto& service : http_)
        service->stop();
    http_.clear();
    webServices_.clear();
    command_.reset();
    login_.reset();
    grants_.reset();
    relay_.reset();
    agents_.clear();
}

QStringList Sandbox::summary() const
{
    QStringList lines;
    size_t web = 2;
    for (const auto& agent : agents_) {
        const BoxConfig& box = agent->box();
        QString line = QStringLiteral("box %1 %2").arg(box.number, box.name);
        if (!box.mac.isEmpty())
            line += QStringLiteral(" mac=") + box.mac;
        if (!box.address.isEmpty()) {
            line += QStringLiteral(" direct=%1 agent=%2").arg(box.address).arg(agent->port());
            if (web < http_.size())
                line += QStringLiteral(" web=%1").arg(http_[web++]->port());
        } else {
            line += QStringLiteral(" agent=%1:%2").arg(agent->address().toString()).arg(agent->port());
        }
        if (box.viaRelay)
            line += QStringLiteral(" relay");
        if (agent->isActive())
            line += QStringLiteral(" active");
        lines << line;
    }
    if (http_.size() >= 2 && relay_) {
        lines << QStringLiteral("ready login=%1 command=%2 relay=%3")
                     .arg(http_[0]->port())
                     .arg(http_[1]->port())
                     .arg(relay_->port());
    }
    return lines;
}
