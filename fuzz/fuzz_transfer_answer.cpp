// A file transfer's answer as a box printed it: untrusted text, perhaps cut, doubled or forged.
// The first line is the token to look for; the rest is the output.
// Invariants: a frame holds only lines of the text; an MD5 is empty or 32 lower-case hex digits;
// a number is not negative; base64 never decodes to more than three bytes per four characters,
// od to more than one byte per two digits; the probe's verdict is consistent.
#include "session/transfer/BoxTools.h"
#include "session/transfer/TransferAnswer.h"

#include <QString>

#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

int nonBlankChars(const QStringList& lines)
{
    int n = 0;
    for (const QString& line : lines) {
        for (const QChar c : line)
            n += c.isSpace() ? 0 : 1;
    }
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const int newline = input.indexOf(QLatin1Char('\n'));
    const QString token = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);

    for (const TransferAnswer& frame : TransferAnswer::framesIn(text, token)) {
        require(!frame.sections().isEmpty());
        for (const TransferAnswer::Section& section : frame.sections()) {
            for (const QString& line : section.lines)
                require(text.contains(line));
            const QString md5 = frame.md5Of(section.label);
            require(md5.isEmpty() || (md5.size() == 32 && md5 == md5.toLower()));
            const std::optional<qint64> number = frame.numberOf(section.label);
            require(!number || *number >= 0);
            for (const QString& message : frame.messagesIn(section.label))
                require(!message.trimmed().isEmpty());
            const int chars = nonBlankChars(section.lines);
            if (const auto bytes = decodeBase64Lines(section.lines))
                require(bytes->size() <= chars / 4 * 3);
            if (const auto bytes = decodeOdLines(section.lines))
                require(bytes->size() <= chars / 2);
        }
        const BoxTools tools = BoxTools::fromProbe(frame);
        require(tools.probed);
        require(tools.base64.isEmpty() || tools.base64 == QLatin1String("base64")
                || tools.base64 == QLatin1String("busybox base64"));
        require(tools.missingForPull().isEmpty() == (tools.md5sum && tools.dd && (!tools.base64.isEmpty() || tools.od)
                                                     && (tools.stat || tools.wc)));
    }
    return 0;
}
