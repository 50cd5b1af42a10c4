#pragma once

#include <QByteArray>
#include <QJsonObject>

// Reads the top-level members of a JSON object from a peer. Every array or object nested inside
// it reads as null: the messages this console takes are flat, and QJsonDocument of Qt 5.15 leaks
// the earlier value of a repeated key when that value is an array or object, so a peer repeating
// keys could otherwise make the console's memory grow without bound.
// Gives an empty object when the text is not an object, its brackets do not pair up, it nests
// deeper than Qt's parser allows, or the rest of it is not valid JSON.
QJsonObject parseFlatJsonObject(const QByteArray& text);
