/*
 * Derives and checks salted PBKDF2-HMAC-SHA256 password hashes with OpenSSL. Hashing and checking
 * share derive(), and the salt and iteration count travel inside the stored text, so hashes made
 * with different counts can be checked side by side.
 */
#include "sim/PasswordHash.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int kHashBytes = 32;
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;
// Must stay well-formed, with an iteration count in range: otherwise verifyPassword() returns
// before the costly derivation and the dummy check no longer takes its time.
const char kDummyHash[] = "pbkdf2-sha256$100000$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
        reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), iterations, EVP_sha256(),
        out.size(), reinterpret_cast<unsigned char*>(out.data()));
    return ok == 1 ? out : QByteArray();
}

} // namespace

// The count must lie between kMinIterations and kMaxIterations: it is not checked here, yet
// verifyPassword() rejects a stored hash outside that range.
QString hashPassword(const QByteArray& password, int iterations)
{
    QByteArray salt(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1)
        return QString();
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        return QString();
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QByteArray& password, const QString& storedHash)
{
    // Base64 text holds no "$", so a well-formed hash splits into exactly four parts.
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    // A failed derivation gives an empty array, so the size test also keeps the comparison from
    // reading past its end.
    const QByteArray actual = derive(password, salt, iterations);
    return actual.size() == kHashBytes && CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

void verifyPasswordDummy(const QByteArray& password)
{
    (void)verifyPassword(password, QString::fromLatin1(kDummyHash));
}
