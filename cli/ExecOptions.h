#pragma once

#include "cli/TransferPlan.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

struct Endpoints;
class QCommandLineOption;
class QCommandLineParser;

// The command line of rd-exec, checked as a whole before anything is sent.
struct ExecOptions {
    Q_DECLARE_TR_FUNCTIONS(ExecOptions)

public:
    enum class Mode { Run, Help, Version };
    enum class PasswordSource { Stored, File, Stdin };

    Mode mode = Mode::Run;
    QString helpText;

    QString user;
    QString target;      // one box (--target), or empty
    QString targetsFile; // a fleet (--targets), or empty; "-" for standard input
    QString outDir;      // where <target>.log files go; required for a fleet
    QStringList commands; // trimmed, none empty; may be none when files are copied
    TransferPlan transfers; // --pull or --push with --to; checked with the rest
    PasswordSource passwordSource = PasswordSource::Stored;
    QString passwordFile;
    int settleMs = 1500; // --settle (old name --quiet)
    bool echo = false;
    bool raw = false;
    bool json = false;
    bool gather = false;
    int parallel = 16;   // --parallel: boxes of a fleet at once
    bool verbose = false;
    std::optional<quint16> consolePort; // --console-port; unset: the console's own port
    QString ports;                      // --ports, checked by applyPortsSpec
    int speedUp = 1;                    // test hook: every protocol wait divided by this

    [[nodiscard]] bool isFleet() const { return !targetsFile.isEmpty(); }
    [[nodiscard]] bool targetsFromStdin() const { return targetsFile == QLatin1String("-"); }

    // Parses the arguments (program name first). Returns false with a one-line reason.
    [[nodiscard]] bool parse(const QStringList& arguments, QString* error);

private:
    [[nodiscard]] bool readTransfers(const QCommandLineParser& parser, const QCommandLineOption& pullOption,
                                     const QCommandLineOption& pushOption, const QCommandLineOption& toOption,
                                     QString* error);
};

// Applies a ports text such as "login=18443 command=11443 relay=19246 agent=19247 web=12080"
// (words separated by blanks or commas; any subset; rd-sandbox's "ready" line as it stands) to
// an endpoint record: only ports change, never a host. False with a reason for a bad word.
[[nodiscard]] bool applyPortsSpec(const QString& spec, Endpoints& e, QString* error);
