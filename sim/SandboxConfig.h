#pragma once

#include "sim/BoxProfile.h"
#include "sim/SandboxPorts.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// How a box misbehaves on purpose, for tests of silence, slowness and keep-alive.
struct BoxBehaviour {
    int delayMs = 0;             // every answer leaves this much later
    int lossPercent = 0;         // share of datagrams dropped, in and out (0..100)
    int reorderPercent = 0;      // share held back and sent after the next one, in and out
    int duplicatePercent = 0;    // share sent twice, in and out
    bool silent = false;         // never answers anything, not even connection tests
    bool ignoreCommands = false; // answers connection tests but no commands
    int hangAfterPieces = 0;     // hangs for good after sending this many command answers (0: never)
};

// One simulated box.
struct BoxConfig {
    QString name;                // label for the log and the prompt-like outputs
    QString number;              // device number (decimal, 1..2147483647)
    QString mac;                 // optional MAC address; `number` must be the one the cloud gives it
    QString address;             // direct route: loopback address of agent and web service; empty: relay only
    bool viaRelay = true;        // reachable through the datagram relay by its number
    quint16 agentPort = 0;       // agent port of a relay-only box (0: any free port)
    bool activeAtStart = false;  // remote debugging already switched on
    bool refusesActivation = false; // the cloud and the box's web service refuse to switch it on
    BoxBehaviour behaviour;
    BoxProfile profile;          // tools it lacks, read-only folders, free space
};

// One cloud console account. Passwords are kept only as salted PBKDF2 hashes (PasswordHash.h).
struct AccountConfig {
    QString user;
    QString passwordHash;
};

// Everything rd-sandbox serves, with built-in defaults that match the sandbox build profile.
struct SandboxConfig {
    QString cloudAddress = QStringLiteral("127.0.0.1"); // login, remote-command and relay listeners
    SandboxPorts ports;            // the console's fixed ports; 0: any free port
    QString pkiDir;                // folder with server.pem and server.key
    quint32 headerBias = 0;        // shared with the console (defaults to endpoints().headerBias)
    // Every answer of a box, and every datagram the relay passes back, carries this header in
    // place of the request's: the console must route without reading it. None: echo the request's.
    std::optional<quint32> answerHeader;
    bool activationNeedsLogin = true; // remote-command activation only after a login naming the box
    int loginGrantSeconds = 600;   // how long such a login allows the activation
    int rebootSeconds = 10;        // how long "reboot" keeps a box silent
    int installSeconds = 4;        // how long "pm install" takes
    int loginDelayMs = 0;          // the login service answers this much later
    int activationDelayMs = 0;     // activation requests (cloud and box web service) answer this much later
    int pieceBytes = 32768;        // largest result piece before compression (UTF-8 bytes of text)
    int paceMs = 2;                // gap between two datagrams of one box
    int relayIdleSeconds = 300;    // a relay session without traffic is dropped after this
    quint32 lossSeed = 1;          // seed of the loss simulation, for repeatable runs
    std::vector<AccountConfig> accounts;
    std::vector<BoxConfig> boxes;

    // The built-in set-up: account "demo", one direct box at 127.0.0.1 and two boxes behind
    // the relay, one of them with a MAC address.
    [[nodiscard]] static SandboxConfig defaults();

    // Reads a JSON configuration over the defaults: keys present replace the defaults,
    // "accounts" and "boxes" replace the whole default list. Returns false with a reason.
    [[nodiscard]] bool applyJson(const QByteArray& json, QString* error);

    // Fills derived values (names) and checks the whole set-up: loopback addresses only, unique
    // numbers and addresses, MACs that match their numbers, sane ranges. Returns the first
    // problem, empty when fine.
    [[nodiscard]] QString finalise();

    [[nodiscard]] const BoxConfig* boxByNumber(const QString& number) const;
    [[nodiscard]] const BoxConfig* boxByAddress(const QString& address) const;
    [[nodiscard]] const AccountConfig* account(const QString& user) const;
};

// An unsigned 32-bit number written in decimal or as "0x..." hexadecimal; none otherwise.
[[nodiscard]] std::optional<quint32> parseUnsigned32(const QString& text);

// True for 127.0.0.0/8 and ::1 in text form.
[[nodiscard]] bool isLoopbackText(const QString& address);
