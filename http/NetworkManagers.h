#pragma once

#include <cstddef>

class QNetworkAccessManager;

// One QNetworkAccessManager per thread, shared by every HTTP client of that thread.

// The calling thread's manager, made (parentless, owned by this thread) on the first call;
// never null. Use it at once on the calling thread and do not keep the pointer: the manager
// is destroyed when its thread finishes, by releaseAllManagers(), and when the application
// object is destroyed.
[[nodiscard]] QNetworkAccessManager* managerForCurrentThread();

// Destroys every manager and empties the registry. Call it only while no other thread is
// using its manager (for instance at exit, from the main thread).
void releaseAllManagers();

// Number of managers held; for tests and diagnostics.
[[nodiscard]] std::size_t managerCount();
