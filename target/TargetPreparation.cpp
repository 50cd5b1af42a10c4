/*
 * Trims the typed text first, because the MAC check wants exactly 17 characters, then converts and
 * picks the route.
 */
#include "target/TargetPreparation.h"

#include "target/TargetClassification.h"

PreparedTarget prepareTarget(const QString& typed)
{
    PreparedTarget target;
    target.text = typed.trimmed();
    if (looksLikeMacAddress(target.text))
        target.text = macToAccount(target.text);
    target.route = isDottedAddressTarget(target.text) ? PreparedTarget::Route::Direct : PreparedTarget::Route::Relay;
    return target;
}
