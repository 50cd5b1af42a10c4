#pragma once

#include <QtGlobal>

// Whether this run has a credential store (a Secret Service) by design: scripts/test.sh and
// tests/e2e/private-session.sh start one and set RD_CREDENTIAL_STORE=required; the suite's run
// without one (tst_credentialstore_nostore) sets "absent". Where it is required, a store that does
// not answer fails the test: a missing keyring must never turn into a quiet skip.
inline bool credentialStoreRequired()
{
    return qEnvironmentVariable("RD_CREDENTIAL_STORE") == QLatin1String("required");
}

// In a test function: the case needs a store that is not reachable. Fails where the run must
// have one, else skips (a developer's run without a Secret Service, or the run without one).
#define RD_REQUIRE_CREDENTIAL_STORE(reachable)                                                              \
    do {                                                                                                    \
        if (!(reachable)) {                                                                                 \
            if (credentialStoreRequired())                                                                  \
                QFAIL("The run's credential store (Secret Service) did not answer.");                       \
            QSKIP("No credential store is reachable (scripts/test.sh runs one).");                          \
        }                                                                                                   \
    } while (false)
