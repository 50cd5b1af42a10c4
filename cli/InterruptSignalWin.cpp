#include "cli/InterruptSignal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <utility>

#include <windows.h>

namespace {

std::function<void(ExitCode)> interruptHandler;
std::atomic_bool interrupted{false};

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
    return TRUE;
}

} // namespace

void onInterrupt(std::function<void(ExitCode)> handler)
{
    interruptHandler = std::move(handler);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
