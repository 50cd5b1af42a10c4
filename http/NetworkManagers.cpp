#include "http/NetworkManagers.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QThread>

#include <map>
#include <tuple>
#include <utility>

namespace {

using ThreadKey = quintptr;

// Node-based: every manager keeps its address for as long as it exists.
using Registry = std::map<ThreadKey, QNetworkAccessManager>;

struct RegistryState {
    QMutex registryMutex; // guards everything below
    Registry managerRegistry;
    bool postRoutineAdded = false;
};

RegistryState& state()
{
    static RegistryState s;
    return s;
}

ThreadKey currentKey()
{
    return reinterpret_cast<ThreadKey>(QThread::currentThreadId());
}

void releaseAtApplicationExit()
{
    releaseAllManagers();
    QMutexLocker lock(&state().registryMutex);
    state().postRoutineAdded = false; // a later application object registers again
}

// A finished thread's manager goes with it, on that thread, so a later thread that is given
// the same id never receives a manager that belongs to a thread without an event loop.
void removeManagerOf(ThreadKey key, QNetworkAccessManager* manager)
{
    Registry::node_type node;
    {
        QMutexLocker lock(&state().registryMutex);
        Registry& registry = state().managerRegistry;
        const auto it = registry.find(key);
        if (it == registry.end() || &it->second != manager)
            return;
        node = registry.extract(it);
    }
    // node's destructor runs here, outside the lock: destroying a manager may run Qt code.
}

} // namespace

QNetworkAccessManager* managerForCurrentThread()
{
    RegistryState& s = state();
    const ThreadKey key = currentKey();
    QNetworkAccessManager* manager = nullptr;
    {
        QMutexLocker lock(&s.registryMutex);
        auto it = s.managerRegistry.lower_bound(key);
        if (it != s.managerRegistry.end() && it->first == key)
            return &it->second;
        it = s.managerRegistry.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key),
                                            std::forward_as_tuple());
        manager = &it->second;
        if (!s.postRoutineAdded && QCoreApplication::instance()) {
            // Managers must not outlive the application object.
            qAddPostRoutine(releaseAtApplicationExit);
            s.postRoutineAdded = true;
        }
    }
    // The manager is the context: the connection disappears with it. Direct: finished() is
    // emitted on the finishing thread, the manager's own.
    QObject::connect(QThread::currentThread(), &QThread::finished, manager,
                     [key, manager] { removeManagerOf(key, manager); }, Qt::DirectConnection);
    return manager;
}

void releaseAllManagers()
{
    Registry released;
    {
        QMutexLocker lock(&state().registryMutex);
        released.swap(state().managerRegistry);
    }
    // Destroyed here, outside the lock.
}

std::size_t managerCount()
{
    QMutexLocker lock(&state().registryMutex);
    return state().managerRegistry.size();
}
