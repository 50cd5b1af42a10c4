#include "target/TargetClassification.h"

#include "util/CompareNoCase.h"
#include "util/Endpoints.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>

namespace {

struct PrefixRule {
    char leadingDigit;
    std::uint32_t offset;
};

// Outcomes of the nine prefixes of Endpoints::macPrefixes, in table order. Rows 2 and 3 are
// four-octet refinements of row 5 and must be tested before it.
constexpr PrefixRule kPrefixRules[9] = {
    {'6', 0}, {'6', 20000000}, {'6', 60000000}, {'7', 0},
    {'8', 0}, {'8', 20000000}, {'8', 40000000}, {'8', 60000000}, {'8', 80000000},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads up to three ':'-separated hexadecimal groups like sscanf("%x:%x:%x"): reading stops
// at the first group that does not start with a hex digit; unread groups stay 0.
void readLastGroups(const char* p, std::uint32_t groups[3])
{
    for (int g = 0; g < 3; ++g) {
        if (g > 0) {
            if (*p != ':')
                return;
            ++p;
        }
        if (hexDigit(*p) < 0)
            return;
        std::uint32_t value = 0;
        for (; hexDigit(*p) >= 0; ++p)
            value = value * 16 + static_cast<std::uint32_t>(hexDigit(*p));
        groups[g] = value;
    }
}

} // namespace

QString macToAccount(const QString& mac)
{
    const QByteArray text = mac.toUpper().toUtf8();
    if (text == "00:00:00:00:00:00")
        return QString();

    std::uint32_t groups[3] = {0, 0, 0};
    if (text.size() > 9)
        readLastGroups(text.constData() + 9, groups);
    const std::uint32_t v = (groups[0] << 16) | (groups[1] << 8) | groups[2];

    char leadingDigit = '9';
    std::uint32_t offset = 0;
    const QStringList& prefixes = endpoints().macPrefixes;
    for (int i = 0; i < 9 && i < prefixes.size(); ++i) {
        const QByteArray prefix = prefixes.at(i).toUpper().toLatin1();
        if (compareNoCaseN(text.constData(), prefix.constData(), prefix.size()) == 0) {
            leadingDigit = kPrefixRules[i].leadingDigit;
            offset = kPrefixRules[i].offset;
            break;
        }
    }

    char out[16];
    std::snprintf(out, sizeof out, "%c%.8u", leadingDigit, static_cast<unsigned>(v + offset));
    return QString::fromLatin1(out);
}

bool looksLikeMacAddress(const QString& text)
{
    return text.size() == 17 && text.count(QLatin1Char(':')) == 5;
}

bool isDottedAddressTarget(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // Like atoi: leading digits count, anything else reads as 0.
        qint64 value = 0;
        int i = 0;
        while (i < part.size() && part.at(i).isSpace())
            ++i;
        bool negative = false;
        if (i < part.size() && (part.at(i) == QLatin1Char('-') || part.at(i) == QLatin1Char('+')))
            negative = part.at(i++) == QLatin1Char('-');
        for (; i < part.size() && part.at(i) >= QLatin1Char('0') && part.at(i) <= QLatin1Char('9'); ++i) {
            value = value * 10 + (part.at(i).unicode() - '0');
            if (value > 1000000)
                break; // already far above 254
        }
        if (!negative && value > 254)
            return false;
    }
    return true;
}
