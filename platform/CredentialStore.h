#pragma once

#include <QObject>
#include <QString>

class CredentialRequest;
class QSettings;

// The remembered password of the cloud account, kept in the platform's per-user credential
// store (Secret Service, Windows Credential Manager, macOS Keychain) under one service name
// and the key "password". It is never written anywhere in clear. Without a reachable store
// the console keeps the password for the running session only.
// QML reaches the one instance as the context property "credentialStore".
class CCredentialStore : public QObject
{
    Q_OBJECT
    // The remembered password; setting it writes the store, setting it empty forgets it.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
public:
    explicit CCredentialStore(QString strService, QObject* parent = nullptr);
    // Waits for writes still on their way to the store.
    ~CCredentialStore() override;

    // Reads the remembered password, waiting at most nTimeoutMs for the store. Returns false
    // when no store answers; the password then stays empty.
    bool load(int nTimeoutMs = kDefaultTimeoutMs);

    // Moves a clear-text password of earlier releases (key "password" of group "Destination")
    // into the store and removes it from the settings. A password already in the store wins.
    // Without a reachable store the clear-text copy is still removed; it serves this run only.
    void migrateClearTextPassword(QSettings& settings, int nTimeoutMs = kDefaultTimeoutMs);

    [[nodiscard]] QString password() const { return rememberedPassword; }
    // Remembers strPassword; the store is written in the background, changes in order.
    void setPassword(const QString& strPassword);

    // True once the store has answered a read.
    [[nodiscard]] bool isAvailable() const { return storeAvailable; }

    // Waits until the store holds the current password. False on time-out or failure.
    bool flush(int nTimeoutMs = kDefaultTimeoutMs);

    static constexpr int kDefaultTimeoutMs = 10000;
    static const QString kKey;

signals:
    void passwordChanged();
    // A write or removal has reached the store (or failed); the state is idle again.
    void writesFinished();

private:
    void writeNext();
    void onRequestFinished(CredentialRequest* request);
    void reportUnavailable(const QString& strReason);

    QString serviceName;
    QString rememberedPassword;    // what the console remembers now
    QString storedPassword;      // what the store holds, as far as known
    bool storeAvailable = false;
    bool busy = false;   // a write or removal is on its way
    bool failed = false; // the last write did not reach the store
    bool reported = false;
};
