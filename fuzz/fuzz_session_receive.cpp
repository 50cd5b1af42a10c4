// The console's whole receive path: datagrams from the connected box and from a stranger go
// through CListModelCmdResult::receiveDatagram (sender check, frame decode, JSON, result merge)
// and the model's content role renders the row that changed.
//
// One input is a sequence of datagrams separated by "|DG|". The first byte of each says how to
// take the rest:
//   bit 0  sent by a stranger (127.0.0.2) instead of the connected box (127.0.0.1)
//   bit 1  the rest is message text, wrapped here into a literal-only frame (LiteralFrame.h);
//          otherwise the rest is the raw datagram
//   bit 2  a command row with the id in the next four bytes is added first
// Invariants: a stranger never changes the model; a datagram adds at most one row and never
// ends the connection.
#include "fuzz/LiteralFrame.h"
#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/util/IsolatedEndpoints.h"
#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

QCoreApplication* app = nullptr;
CListModelCmdResult* model = nullptr;
int modelSignals = 0;
const QHostAddress kBox(QStringLiteral("127.0.0.1"));
const QHostAddress kStranger(QStringLiteral("127.0.0.2"));
const QByteArray kSeparator("|DG|");

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void feed(const char* data, int size)
{
    if (size == 0)
        return;
    const auto control = static_cast<unsigned char>(data[0]);
    QByteArray rest(data + 1, size - 1);
    const bool stranger = control & 1;
    if (control & 4 && rest.size() >= 4) {
        model->insertCommandRow(QStringLiteral("cmd"), qFromLittleEndian<qint32>(rest.constData()));
        rest.remove(0, 4);
    }
    const QByteArray datagram = control & 2 ? fuzzing::literalFrame(rest) : rest;

    const int rowsBefore = model->rowCount();
    const int signalsBefore = modelSignals;
    model->receiveDatagram(datagram, stranger ? kStranger : kBox);
    require(model->isConnected());
    if (stranger) {
        require(model->rowCount() == rowsBefore && modelSignals == signalsBefore);
        return;
    }
    require(model->rowCount() - rowsBefore <= 1);
    if (modelSignals != signalsBefore && model->rowCount() > 0) {
        const QVariant content = model->data(model->index(0), CListModelCmdResult::ContentRole);
        require(content.isValid());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    app = new QCoreApplication(*argc, *argv);
    // Every peer on ports of this process where nothing answers: the attempt's activation request
    // must not reach a box of a sandbox or console running on this machine.
    if (!isolateEndpoints())
        std::abort();
    model = new CListModelCmdResult;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [] { ++modelSignals; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [] { ++modelSignals; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [] { ++modelSignals; });
    // The console's own sign-in, on a loopback login that accepts it; once the attempt is past
    // it, the "[connectOk.]" below connects the session as the box would (the activation request
    // is refused and the connection test goes where nothing listens).
    static rdtest::AcceptingLogin login;
    require(login.start());
    model->connectTo(QStringLiteral("fuzz"), QStringLiteral("pw"), kBox.toString());
    QElapsedTimer signingIn;
    signingIn.start();
    while (model->connectStep() == QLatin1String("signingIn") && signingIn.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    require(model->connectStep() != QLatin1String("signingIn") && !model->connectStep().isEmpty());
    model->receiveDatagram(packDatagram(R"({"query":"execResult","result":"[connectOk.]"})", 0, endpoints().headerBias), kBox);
    require(model->isConnected());
    // The literal-only frames decode like the console's own.
    const IncomingMessage check = parseDatagram(fuzzing::literalFrame(R"({"query":"execResult","result":"ok","cmd_id":7})"));
    require(check.kind == IncomingMessage::ResultPiece && check.result == QLatin1String("ok") && check.cmdId == 7);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    model->clearAll(); // every input starts from an empty list
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    int start = 0;
    for (;;) {
        const int end = input.indexOf(kSeparator, start);
        feed(input.constData() + start, (end < 0 ? input.size() : end) - start);
        if (end < 0)
            break;
        start = end + kSeparator.size();
    }
    return 0;
}
