#include "cloud/CloudServerConfig.h"

#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

namespace {

// Copies at most size - 1 bytes and terminates the field.
template <int N>
void setField(char (&field)[N], const QByteArray& value)
{
    const int n = qMin(value.size(), N - 1);
    std::memcpy(field, value.constData(), static_cast<size_t>(n));
    field[n] = '\0';
}

// From `from` on, finds the quoted key, then the double quote opening its value, and copies
// the value up to the next double quote or the end of the text into the field. Keeps the
// field when either search fails.
template <int N>
void readValue(const QByteArray& text, int from, const char* key, char (&field)[N])
{
    const QByteArray quotedKey = QByteArray("\"") + key + '"';
    const int at = text.indexOf(quotedKey, from);
    if (at < 0)
        return;
    const int open = text.indexOf('"', at + quotedKey.size());
    if (open < 0)
        return;
    const int close = text.indexOf('"', open + 1);
    const int end = close < 0 ? text.size() : close;
    setField(field, text.mid(open + 1, end - open - 1));
}

} // namespace

CloudServerConfig CloudServerConfig::defaults()
{
    const Endpoints& e = endpoints();
    CloudServerConfig record;
    setField(record.cloudServerDomain, e.cloudServerHost.toUtf8());
    setField(record.cloudServerIntraIp, e.cloudServerIntraIp.toUtf8());
    setField(record.wechatServerDomain, e.wechatServerHost.toUtf8());
    setField(record.wechatServerIntraIp, e.wechatServerIntraIp.toUtf8());
    // consoleHost is host[:port] of the login URL; the record keeps the host.
    setField(record.consoleServerDomain, QUrl(QStringLiteral("https://") + e.consoleHost).host().toUtf8());
    setField(record.consoleServerIntraIp, e.wechatServerIntraIp.toUtf8());
    return record;
}

CloudServerConfig CloudServerConfig::fromText(const QByteArray& contents, const CloudServerConfig& base, bool* redirected)
{
    CloudServerConfig record = base;
    QByteArray text = contents.left(kReadLimit);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    const auto section = [&](const char* key, char (&domain)[kDomainSize], char (&intraIp)[kIpSize]) {
        const QByteArray quoted = QByteArray("\"") + key + '"';
        const int at = text.indexOf(quoted);
        if (at < 0)
            return;
        const int after = at + quoted.size();
        readValue(text, after, "domain", domain);
        readValue(text, after, "intraIp", intraIp);
    };
    section("cloudServer", record.cloudServerDomain, record.cloudServerIntraIp);
    section("wechatServer", record.wechatServerDomain, record.wechatServerIntraIp);
    section("consoleServer", record.consoleServerDomain, record.consoleServerIntraIp);

    if (redirected)
        *redirected = std::strcmp(record.cloudServerDomain, base.cloudServerDomain) != 0;
    return record;
}

CloudServerConfig CloudServerConfig::fromFile(const QString& path, const CloudServerConfig& base)
{
    if (!QFileInfo::exists(path))
        return base;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return base;
    const QByteArray contents = file.read(kReadLimit);
    file.close();
    if (contents.isEmpty())
        return base;
    bool redirected = false;
    const CloudServerConfig record = fromText(contents, base, &redirected);
    if (redirected)
        qCDebug(lcCloud).noquote() << QStringLiteral("Cloud Server Redirected.");
    return record;
}

QString CloudServerConfig::filePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("config\\cloudServers.conf");
#else
    return QStringLiteral("config/cloudServers.conf");
#endif
}

const CloudServerConfig& cloudServerConfig()
{
    // A function-local static: concurrent first callers wait for the one build.
    static const CloudServerConfig record =
        CloudServerConfig::fromFile(CloudServerConfig::filePath(), CloudServerConfig::defaults());
    return record;
}

const char* cloudHostName()
{
    return cloudServerConfig().cloudHost();
}
