// A result row's text as the box sent it, rendered for the list. When the first byte is odd the
// rest follows the debug-log header, so the fuzzer starts inside a page.
// Invariants: a text without the header comes back unchanged; a page renders into lines of the
// form <font color="gray">hh:mm:ss</font>  text<br>\n whose text holds no markup of its own.
#include "session/rows/DebugLogRender.h"

#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    if (data[0] & 1)
        text.prepend(debugLogHeader());
    const QString out = renderDebugLog(text);
    if (!text.startsWith(debugLogHeader())) {
        require(out == text);
        return 0;
    }
    static const QLatin1String open("<font color=\"gray\">");
    static const QLatin1String close("</font>  ");
    static const QLatin1String lineEnd("<br>\n");
    int p = 0;
    while (p < out.size()) {
        require(QStringView(out).mid(p, open.size()) == open);
        p += open.size() + 8; // hh:mm:ss
        require(p <= out.size() && QStringView(out).mid(p, close.size()) == close);
        p += close.size();
        const int e = out.indexOf(lineEnd, p);
        require(e >= 0);
        for (int i = p; i < e; ++i)
            require(out[i] != QLatin1Char('<') && out[i] != QLatin1Char('>') && out[i] != QLatin1Char('"'));
        p = e + lineEnd.size();
    }
    return 0;
}
