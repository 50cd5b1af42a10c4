/*
 * Records the result before emitting finished(), so that slots can read it from the request;
 * deleteLater() keeps the object alive through the emit.
 */
#include "platform/CredentialRequest.h"

#include <utility>

CredentialRequest::CredentialRequest(Kind kind, QString strService, QString strKey, QString strText)
    : requestKind(kind), service(std::move(strService)), key(std::move(strKey)), secret(std::move(strText))
{
}

void CredentialRequest::finish(Outcome outcome, const QString& strText, const QString& strError)
{
    result = outcome;
    secret = strText;
    error = strError;
    emit finished(this);
    deleteLater();
}
