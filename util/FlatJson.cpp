#include "util/FlatJson.h"

#include <QJsonDocument>

#include <vector>

namespace {

// As deep as QJsonDocument goes before it refuses a text as too deeply nested.
constexpr std::size_t kMaxNesting = 1024;

// Copies text with each container below the outermost one replaced by "null". False when the
// brackets outside strings do not pair up or nest too deeply.
bool replaceNestedContainers(const QByteArray& text, QByteArray& flat)
{
    flat.clear();
    flat.reserve(text.size());
    std::vector<char> open; // the closers awaited, innermost last
    bool inString = false;
    int copiedUpTo = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            if (open.size() == kMaxNesting)
                return false;
            if (open.size() == 1) {
                flat.append(text.constData() + copiedUpTo, i - copiedUpTo);
                flat.append("null");
            }
            open.push_back(c == '{' ? '}' : ']');
            break;
        case '}':
        case ']':
            if (open.empty() || open.back() != c)
                return false;
            open.pop_back();
            if (open.size() == 1)
                copiedUpTo = i + 1;
            break;
        default:
            break;
        }
    }
    if (!open.empty() || inString)
        return false;
    flat.append(text.constData() + copiedUpTo, text.size() - copiedUpTo);
    return true;
}

} // namespace

QJsonObject parseFlatJsonObject(const QByteArray& text)
{
    QByteArray flat;
    if (!replaceNestedContainers(text, flat))
        return QJsonObject();
    return QJsonDocument::fromJson(flat).object();
}
