// Connection targets as typed: classification and MAC conversion on arbitrary text.
#include "target/TargetClassification.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    (void)isDottedAddressTarget(text);
    if (looksLikeMacAddress(text)) {
        const QString account = macToAccount(text);
        // A device number made from a MAC is empty (all-zero address) or digits only.
        for (const QChar c : account)
            if (!c.isDigit())
                std::abort();
        if (!account.isEmpty() && account.size() < 9)
            std::abort();
    }
    return 0;
}
