/*
 * Builds and checks the set-up of the simulated cloud and its boxes. Values arrive in layers:
 * defaults() fills the built-in set-up, applyJson() lays a JSON object over it, the caller may
 * change fields after that, and finalise() comes last because it fills derived values and tests
 * the combined result. The read helpers share one contract: an absent key succeeds and leaves the
 * target as it was, while a bad value writes a reason to *error and returns false. The lookups at
 * the end search the finished lists and return pointers into them.
 */
#include "sim/SandboxConfig.h"

#include "sim/MacDeviceNumber.h"
#include "util/Endpoints.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#ifndef RD_SANDBOX_DEFAULT_PKI_DIR
// A build can define this macro itself; defaults() copies it into pkiDir, which the configuration
// may then replace.
#define RD_SANDBOX_DEFAULT_PKI_DIR ""
#endif

namespace {

// PBKDF2-SHA256 of the documented demo password "demo123"; the clear text is nowhere in the program.
const char kDemoPasswordHash[] = "pbkdf2-sha256$100000$fRyaDls/RqLI4dS3nyA6YQ==$cWIx7vWh9WARuWAoEuAyYq7DP0Rbf5cCm/djqk8YVAY=";

// Catches misspelled keys. The read helpers take a missing key to mean "keep the current value",
// so without this check a typo such as "delayMS" would pass unnoticed and the setting would have
// no effect. `where` only words the message.
bool checkKeys(const QJsonObject& object, const QSet<QString>& known, const QString& where, QString* error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), where);
            return false;
        }
    }
    return true;
}

// Writes *out only after every check has passed, so a refused value leaves the earlier one in
// place. Both limits are inclusive.
bool readInt(const QJsonObject& object, const QString& key, int min, int max, int* out, QString* error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    const double d = value.toDouble();
    if (!value.isDouble() || !(d >= min && d <= max) || d != static_cast<double>(static_cast<qint64>(d))) {
        *error = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(min).arg(max);
        return false;
    }
    *out = static_cast<int>(d);
    return true;
}

// Goes through an int because readInt() writes one. The int starts with the current port, so an
// absent key stores the same port again. Port 0 is valid and stands for any free port.
bool readPort(const QJsonObject& object, const QString& key, quint16* out, QString* error)
{
    int value = *out;
    if (!readInt(object, key, 0, 65535, &value, error))
        return false;
    *out = static_cast<quint16>(value);
    return true;
}

bool readBool(const QJsonObject& object, const QString& key, bool* out, QString* error)
{
    if (!object.contains(key))
        return true;
    if (!object.value(key).isBool()) {
        *error = QStringLiteral("\"%1\" must be true or false").arg(key);
        return false;
    }
    *out = object.value(key).toBool();
    return true;
}

bool readString(const QJsonObject& object, const QString& key, QString* out, QString* error)
{
    if (!object.contains(key))
        return true;
    if (!object.value(key).isString()) {
        *error = QStringLiteral("\"%1\" must be a string").arg(key);
        return false;
    }
    *out = object.value(key).toString();
    return true;
}

// Accepts a JSON string as well as a number, because JSON has no hexadecimal literals: "0x10" in
// quotes and a plain 16 give the same result.
bool readUnsigned32(const QJsonObject& object, const QString& key, quint32* out, QString* error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    // Stays empty for every other JSON type, for text that parseUnsigned32() refuses, and for
    // numbers that are negative, fractional or above 4294967295, so one test below covers all
    // these failures.
    std::optional<quint32> read;
    if (value.isString())
        read = parseUnsigned32(value.toString());
    else if (value.isDouble() && value.toDouble() >= 0 && value.toDouble() <= 4294967295.0
             && value.toDouble() == static_cast<double>(static_cast<qint64>(value.toDouble())))
        read = static_cast<quint32>(static_cast<qint64>(value.toDouble()));
    if (!read) {
        *error = QStringLiteral("\"%1\" must be an unsigned 32-bit number").arg(key);
        return false;
    }
    *out = *read;
    return true;
}

// Replaces the whole list instead of adding to it; an empty array therefore clears what was there.
bool readStringList(const QJsonObject& object, const QString& key, QStringList* out, QString* error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    // A value that is no array makes toArray() empty, so the loop does not run and ok stays false.
    // Inside the loop one item of another type turns ok false for good, and the half-built list is
    // dropped without touching *out.
    bool ok = value.isArray();
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        ok = ok && item.isString();
        list << item.toString();
    }
    if (!ok) {
        *error = QStringLiteral("\"%1\" must be a list of strings").arg(key);
        return false;
    }
    *out = list;
    return true;
}

// Works like readInt() with a 64-bit target and a lower limit fixed at 0. Doubles hold whole
// numbers exactly up to 2^53, so the comparison with the cast value is exact for limits below
// that.
bool readBytes(const QJsonObject& object, const QString& key, qint64 max, qint64* out, QString* error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    const double d = value.toDouble();
    if (!value.isDouble() || !(d >= 0 && d <= double(max)) || d != static_cast<double>(static_cast<qint64>(d))) {
        *error = QStringLiteral("\"%1\" must be a whole number of bytes from 0 to %2").arg(key).arg(max);
        return false;
    }
    *out = static_cast<qint64>(d);
    return true;
}

// Fills a box that the caller has just created, so keys left out keep the defaults of BoxConfig.
// Only types and ranges of single values are checked here; rules that tie fields or boxes together
// wait for finalise().
bool readBox(const QJsonObject& object, int index, BoxConfig* box, QString* error)
{
    const QString where = QStringLiteral("boxes[%1]").arg(index);
    static const QSet<QString> known = {
        QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("mac"), QStringLiteral("address"),
        QStringLiteral("viaRelay"), QStringLiteral("agentPort"), QStringLiteral("active"),
        QStringLiteral("delayMs"), QStringLiteral("lossPercent"), QStringLiteral("silent"),
        QStringLiteral("ignoreCommands"), QStringLiteral("hangAfterPieces"),
        QStringLiteral("refusesActivation"), QStringLiteral("reorderPercent"), QStringLiteral("duplicatePercent"),
        QStringLiteral("missingTools"), QStringLiteral("readOnlyDirs"), QStringLiteral("diskBytes")};
    // Returns at once because this message already names the box through `where`; the prefix added
    // further down would repeat it.
    if (!checkKeys(object, known, where, error))
        return false;
    // The route follows from the address unless the file says otherwise: without "address" the box
    // is reached through the relay, with it directly. This must come before the chain below, where
    // an explicit "viaRelay" overrides it, so that a box can have both routes.
    box->viaRelay = !object.contains(QStringLiteral("address"));
    // The chain stops at the first failure, so *error holds one reason and the fields after it
    // stay unread.
    bool ok = readString(object, QStringLiteral("name"), &box->name, error)
        && readString(object, QStringLiteral("number"), &box->number, error)
        && readString(object, QStringLiteral("mac"), &box->mac, error)
        && readString(object, QStringLiteral("address"), &box->address, error)
        && readBool(object, QStringLiteral("viaRelay"), &box->viaRelay, error)
        && readPort(object, QStringLiteral("agentPort"), &box->agentPort, error)
        && readBool(object, QStringLiteral("active"), &box->activeAtStart, error)
        && readBool(object, QStringLiteral("refusesActivation"), &box->refusesActivation, error)
        && readInt(object, QStringLiteral("delayMs"), 0, 600000, &box->behaviour.delayMs, error)
        && readInt(object, QStringLiteral("lossPercent"), 0, 100, &box->behaviour.lossPercent, error)
        && readInt(object, QStringLiteral("reorderPercent"), 0, 100, &box->behaviour.reorderPercent, error)
        && readInt(object, QStringLiteral("duplicatePercent"), 0, 100, &box->behaviour.duplicatePercent, error)
        && readStringList(object, QStringLiteral("missingTools"), &box->profile.missingTools, error)
        && readStringList(object, QStringLiteral("readOnlyDirs"), &box->profile.readOnlyDirs, error)
        && readBytes(object, QStringLiteral("diskBytes"), BoxProfile::kMaxDiskBytes, &box->profile.diskBytes, error)
        && readBool(object, QStringLiteral("silent"), &box->behaviour.silent, error)
        && readBool(object, QStringLiteral("ignoreCommands"), &box->behaviour.ignoreCommands, error)
        && readInt(object, QStringLiteral("hangAfterPieces"), 0, 1000000, &box->behaviour.hangAfterPieces, error);
    // The helpers name only the key, so the index is put in front, as in: boxes[2]: "silent" must
    // be true or false.
    if (!ok)
        error->prepend(where + QStringLiteral(": "));
    return ok;
}

// Checks a box's profile and writes its folders the way the file tree names them.
QString checkProfile(BoxProfile* profile, const QString& number)
{
    // A tool is matched as a bare command name, so paths and names with spaces are refused. This
    // also stops a command-line list written as "base64, md5sum", whose second name begins with a
    // space.
    for (const QString& tool : profile->missingTools) {
        if (tool.isEmpty() || tool.contains(QLatin1Char('/')) || tool.contains(QLatin1Char(' ')))
            return QStringLiteral("box %1: \"%2\" in missingTools is not a command name").arg(number, tool);
    }
    const QString scratch = QLatin1String(VirtualFileSystem::kScratchDir);
    for (QString& dir : profile->readOnlyDirs) {
        // Receives the resolved form of the folder, which replaces the configured text once the
        // checks are done, so that later comparisons work on one spelling.
        QString absolute;
        if (!dir.startsWith(QLatin1Char('/'))
            || VirtualFileSystem::resolve(QStringLiteral("/"), dir, &absolute) != VirtualFileSystem::Resolve::Ok)
            return QStringLiteral("box %1: \"%2\" in readOnlyDirs is not an absolute path in the box").arg(number, dir);
        // Tests need one place they can write to on every box.
        if (absolute == QLatin1String("/") || scratch == absolute || scratch.startsWith(absolute + QLatin1Char('/')))
            return QStringLiteral("box %1: readOnlyDirs must leave %2 writable").arg(number, scratch);
        dir = absolute;
    }
    // An empty string means no problem, the same convention that finalise() uses.
    return QString();
}

bool isDeviceNumber(const QString& text)
{
    // 2147483647 has ten digits, so longer text cannot be in range. The limit also keeps the
    // conversion below from overflowing: ten digits reach at most 9999999999, which fits easily in
    // 64 bits.
    if (text.isEmpty() || text.size() > 10)
        return false;
    // Signs, spaces and non-Latin digits are refused here, so text such as "+5" never reaches the
    // conversion.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // The length alone is not enough: "2147483648" also has ten digits but is one too large, and
    // "0" is too small.
    const qint64 value = text.toLongLong();
    return value >= 1 && value <= 2147483647;
}

} // namespace

// Parses into 64 bits so that values outside the range are seen as such instead of wrapping. "-1"
// and "0x1FFFFFFFF" both convert and are then refused by the range test.
std::optional<quint32> parseUnsigned32(const QString& text)
{
    bool ok = false;
    // Base 0 lets the prefix choose the base, so "0x10" is 16 and "16" is 16, while a leading zero
    // means octal: "010" is 8.
    const qint64 value = text.trimmed().toLongLong(&ok, 0); // "0x5A3C0000" or decimal
    if (!ok || value < 0 || value > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<quint32>(value);
}

// Looks at the text only and resolves no names, so "localhost" gives false, as does text that is
// no address.
bool isLoopbackText(const QString& address)
{
    QHostAddress parsed;
    return parsed.setAddress(address) && parsed.isLoopback();
}

// Gives a set-up that has not been through finalise() yet. The header bias is taken from
// endpoints() at the moment of the call, so a change to the endpoints must come first to have an
// effect here.
SandboxConfig SandboxConfig::defaults()
{
    SandboxConfig c;
    c.pkiDir = QString::fromUtf8(RD_SANDBOX_DEFAULT_PKI_DIR);
    c.headerBias = endpoints().headerBias;
    c.accounts.push_back({QStringLiteral("demo"), QString::fromLatin1(kDemoPasswordHash)});

    BoxConfig direct;
    direct.name = QStringLiteral("direct-box");
    direct.number = QStringLiteral("300000001");
    direct.address = QStringLiteral("127.0.0.1");
    // Switched off by hand because BoxConfig has viaRelay on by default; this box is reached by
    // its address alone. The next two boxes keep that default and have no address.
    direct.viaRelay = false;
    c.boxes.push_back(direct);

    BoxConfig relayed;
    relayed.name = QStringLiteral("relay-box");
    relayed.number = QStringLiteral("300000002");
    c.boxes.push_back(relayed);

    BoxConfig withMac;
    withMac.name = QStringLiteral("mac-box");
    // Number and MAC have to agree, or finalise() refuses the built-in set-up. The last three MAC
    // bytes 01:02:03 are 1*65536 + 2*256 + 3 = 66051, which are the closing digits of the number.
    withMac.number = QStringLiteral("600066051");
    withMac.mac = QStringLiteral("02:4D:56:01:02:03"); // first prefix of the table
    c.boxes.push_back(withMac);
    return c;
}

// Changes this object field by field as it reads. After a false return some fields may already
// hold new values, so the caller should drop the object rather than go on with it. Checks across
// fields are left to finalise().
bool SandboxConfig::applyJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON with an array or another value at the top is refused as well, and the message
    // tells the two cases apart.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString())
            : QStringLiteral("the top level must be a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    static const QSet<QString> known = {
        QStringLiteral("cloudAddress"), QStringLiteral("ports"), QStringLiteral("pkiDir"),
        QStringLiteral("headerBias"), QStringLiteral("answerHeader"), QStringLiteral("activationNeedsLogin"),
        QStringLiteral("loginGrantSeconds"), QStringLiteral("rebootSeconds"),
        QStringLiteral("installSeconds"), QStringLiteral("pieceBytes"), QStringLiteral("paceMs"),
        QStringLiteral("loginDelayMs"), QStringLiteral("activationDelayMs"),
        QStringLiteral("relayIdleSeconds"), QStringLiteral("lossSeed"), QStringLiteral("accounts"),
        QStringLiteral("boxes")};
    if (!checkKeys(root, known, QStringLiteral("the configuration"), error))
        return false;

    // Each call passes the member itself as target, so a key that is not in the file leaves the
    // default standing. The zero lower limits allow "no delay", while the grant and the relay idle
    // time must be at least one second.
    if (!readString(root, QStringLiteral("cloudAddress"), &cloudAddress, error)
        || !readString(root, QStringLiteral("pkiDir"), &pkiDir, error)
        || !readBool(root, QStringLiteral("activationNeedsLogin"), &activationNeedsLogin, error)
        || !readInt(root, QStringLiteral("loginGrantSeconds"), 1, 86400, &loginGrantSeconds, error)
        || !readInt(root, QStringLiteral("rebootSeconds"), 0, 3600, &rebootSeconds, error)
        || !readInt(root, QStringLiteral("installSeconds"), 0, 600, &installSeconds, error)
        || !readInt(root, QStringLiteral("loginDelayMs"), 0, 60000, &loginDelayMs, error)
        || !readInt(root, QStringLiteral("activationDelayMs"), 0, 60000, &activationDelayMs, error)
        || !readInt(root, QStringLiteral("pieceBytes"), 64, 1 << 20, &pieceBytes, error)
        || !readInt(root, QStringLiteral("paceMs"), 0, 10000, &paceMs, error)
        || !readInt(root, QStringLiteral("relayIdleSeconds"), 1, 86400, &relayIdleSeconds, error))
        return false;

    if (root.contains(QStringLiteral("lossSeed"))) {
        // readInt() writes an int, so the seed takes a detour through one; this is why its upper
        // limit is 2147483647, not the full range of quint32.
        int seed = 0;
        if (!readInt(root, QStringLiteral("lossSeed"), 0, 2147483647, &seed, error))
            return false;
        lossSeed = static_cast<quint32>(seed);
    }

    if (!readUnsigned32(root, QStringLiteral("headerBias"), &headerBias, error))
        return false;
    // Set only when the key is present, because an empty answerHeader has its own meaning: answers
    // echo the header of the request. A header of 0 is a real value and differs from none.
    if (root.contains(QStringLiteral("answerHeader"))) {
        quint32 header = 0;
        if (!readUnsigned32(root, QStringLiteral("answerHeader"), &header, error))
            return false;
        answerHeader = header;
    }

    if (root.contains(QStringLiteral("ports"))) {
        const QJsonObject given = root.value(QStringLiteral("ports")).toObject();
        static const QSet<QString> portKeys = {QStringLiteral("login"), QStringLiteral("command"),
            QStringLiteral("relay"), QStringLiteral("agent"), QStringLiteral("web")};
        // Ports are replaced one by one, unlike the two lists below: a file that gives only
        // "relay" keeps the other four ports.
        if (!checkKeys(given, portKeys, QStringLiteral("\"ports\""), error)
            || !readPort(given, QStringLiteral("login"), &ports.login, error)
            || !readPort(given, QStringLiteral("command"), &ports.command, error)
            || !readPort(given, QStringLiteral("relay"), &ports.relay, error)
            || !readPort(given, QStringLiteral("agent"), &ports.agent, error)
            || !readPort(given, QStringLiteral("web"), &ports.web, error))
            return false;
    }

    // The key decides, not its content: leaving "accounts" out keeps the default account, while an
    // empty list leaves no account at all.
    if (root.contains(QStringLiteral("accounts"))) {
        accounts.clear();
        const QJsonArray list = root.value(QStringLiteral("accounts")).toArray();
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject object = list.at(i).toObject();
            AccountConfig account;
            static const QSet<QString> accountKeys = {QStringLiteral("user"), QStringLiteral("passwordHash")};
            const QString where = QStringLiteral("accounts[%1]").arg(i);
            if (!checkKeys(object, accountKeys, where, error)
                || !readString(object, QStringLiteral("user"), &account.user, error)
                || !readString(object, QStringLiteral("passwordHash"), &account.passwordHash, error))
                return false;
            accounts.push_back(account);
        }
    }

    if (root.contains(QStringLiteral("boxes"))) {
        boxes.clear();
        const QJsonArray list = root.value(QStringLiteral("boxes")).toArray();
        // Every entry starts from a fresh BoxConfig, so nothing of the default boxes carries over,
        // not even to an entry with the same number.
        for (int i = 0; i < list.size(); ++i) {
            BoxConfig box;
            if (!readBox(list.at(i).toObject(), i, &box, error))
                return false;
            boxes.push_back(box);
        }
    }
    return true;
}

// Must run after the last change to the configuration, since later edits would go unchecked. It
// stops at the first problem; boxes before that point have already had names, MACs and folders
// rewritten.
QString SandboxConfig::finalise()
{
    if (!isLoopbackText(cloudAddress))
        return QStringLiteral("cloudAddress %1 is not a loopback address").arg(cloudAddress);
    for (const AccountConfig& a : accounts) {
        if (a.user.isEmpty())
            return QStringLiteral("an account has no user name");
        // A clear-text password put into the file by mistake lacks this prefix and is turned away.
        if (!a.passwordHash.startsWith(QLatin1String("pbkdf2-sha256$")))
            return QStringLiteral("account %1: passwordHash must come from rd-sandbox --hash-password").arg(a.user);
    }
    QSet<QString> users, numbers, addresses;
    for (const AccountConfig& a : accounts) {
        if (users.contains(a.user))
            return QStringLiteral("account %1 appears twice").arg(a.user);
        users.insert(a.user);
    }
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        BoxConfig& box = boxes[static_cast<size_t>(i)];
        // Has its own message, since the number check below would only complain about an empty
        // number. Messages use the list index until the number is known to be valid, and the
        // number from then on.
        if (box.number.isEmpty() && !box.mac.isEmpty())
            return QStringLiteral("box %1: MAC %2 needs its device number written out").arg(i).arg(box.mac);
        if (!isDeviceNumber(box.number))
            return QStringLiteral("box %1: device number \"%2\" must be 1 to 2147483647").arg(i).arg(box.number);
        if (!box.mac.isEmpty()) {
            // A box's MAC and number are both written out; a pair the cloud would not make is a typo.
            const QString fromMac = macDeviceNumber(box.mac, endpoints().macPrefixes);
            if (fromMac.isEmpty())
                return QStringLiteral("box %1: \"%2\" is not a MAC address").arg(box.number, box.mac);
            if (fromMac != box.number)
                return QStringLiteral("box %1: MAC %2 belongs to device number %3").arg(box.number, box.mac, fromMac);
            // Done after the match, so the configuration may spell the MAC in lower case while the
            // rest of the program sees one form.
            box.mac = box.mac.toUpper();
        }
        // The number has been validated by now, so the name is usable: box 300000002 becomes
        // "box-300000002".
        if (box.name.isEmpty())
            box.name = QStringLiteral("box-") + box.number;
        const QString profileProblem = checkProfile(&box.profile, box.number);
        if (!profileProblem.isEmpty())
            return profileProblem;
        if (numbers.contains(box.number))
            return QStringLiteral("device number %1 appears twice").arg(box.number);
        numbers.insert(box.number);
        if (!box.address.isEmpty()) {
            // The protocol test is needed on top of the loopback test, which would let ::1
            // through.
            if (!isLoopbackText(box.address) || QHostAddress(box.address).protocol() != QAbstractSocket::IPv4Protocol)
                return QStringLiteral("box %1: address %2 is not an IPv4 loopback address").arg(box.number, box.address);
            if (addresses.contains(box.address))
                return QStringLiteral("address %1 appears twice").arg(box.address);
            addresses.insert(box.address);
        } else if (!box.viaRelay) {
            // Reached, for example, when the file has "address": "" and no "viaRelay": the key is
            // present, so readBox() turned the relay off, yet there is no address to use.
            return QStringLiteral("box %1 has neither an address nor the relay").arg(box.number);
        }
    }
    return QString();
}

// Compares the text exactly. The pointer leads into `boxes` and must not be kept across a change
// to that vector; null means there is no such box.
const BoxConfig* SandboxConfig::boxByNumber(const QString& number) const
{
    for (const BoxConfig& box : boxes) {
        if (box.number == number)
            return &box;
    }
    return nullptr;
}

const BoxConfig* SandboxConfig::boxByAddress(const QString& address) const
{
    // Relay-only boxes have an empty address, so without this guard an empty search text would
    // match the first of them.
    if (address.isEmpty())
        return nullptr;
    for (const BoxConfig& box : boxes) {
        if (box.address == address)
            return &box;
    }
    return nullptr;
}

// Matches the name with upper and lower case kept apart and returns null for an unknown user. The
// pointer is valid as long as `accounts` is not changed.
const AccountConfig* SandboxConfig::account(const QString& user) const
{
    for (const AccountConfig& a : accounts) {
        if (a.user == user)
            return &a;
    }
    return nullptr;
}
