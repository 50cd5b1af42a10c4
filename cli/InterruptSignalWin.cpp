#include "cli/InterruptSignal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <utility>

#include <windows.h>

namespace {

std::function<void(ExitCode)> interruptHandler;
std::atomic_bool interrupted{false};
// Set once the stop has run its course (the application is about to quit).
HANDLE stopped = nullptr;

// The POSIX signal each console event stands for: closing the window is the terminal going away.
ExitCode stopCodeOf(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT:
        return ExitCode::HungUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return ExitCode::Terminated;
    default:
        return ExitCode::Interrupted; // Ctrl+C, Ctrl+Break
    }
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    // Runs on a thread of its own. The second event falls through to the default handler,
    // which ends the process.
    if (interrupted.exchange(true))
        return FALSE;
    const ExitCode stop = stopCodeOf(event);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [stop] { interruptHandler(stop); }, Qt::QueuedConnection);
    // Closing the window, logging off and shutting down end the process as soon as this returns:
    // wait for the stop to finish its work (logs closed, half-written files removed), within the
    // five seconds Windows gives. Ctrl+C leaves the process running, so nothing needs waiting.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(stopped, 4500);
    return TRUE;
}

} // namespace

void onInterrupt(std::function<void(ExitCode)> handler)
{
    interruptHandler = std::move(handler);
    if (!stopped) {
        stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { SetEvent(stopped); });
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
