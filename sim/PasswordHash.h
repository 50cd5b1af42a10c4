#pragma once

#include <QByteArray>
#include <QString>

// Account passwords are stored only as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".

// Hashes a password with a fresh random salt. Empty on failure of the random source.
[[nodiscard]] QString hashPassword(const QByteArray& password, int iterations = 100000);

// True when the password matches the stored hash. The final comparison runs in constant time;
// a malformed stored hash never matches.
[[nodiscard]] bool verifyPassword(const QByteArray& password, const QString& storedHash);

// Spends the same work as a real check, for unknown user names, so that timing does not
// tell which user names exist.
void verifyPasswordDummy(const QByteArray& password);
