#include "cli/InterruptSignal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <utility>

#include <windows.h>

namespace {

std::function<void()> interruptHandler;
std::atomic_bool interrupted{false};

BOOL WINAPI onConsoleEvent(DWORD)
{
    // Runs on a thread of its own. The second event falls through to the default handler,
    // which ends the process.
    if (interrupted.exchange(true))
        return FALSE;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { interruptHandler(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void onInterrupt(std::function<void()> handler)
{
    interruptHandler = std::move(handler);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
