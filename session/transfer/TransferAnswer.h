#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The answer of one step of a file transfer, as the box's shell printed it: a begin line and an
// end line carrying the step's token, and labelled sections in between, each opened by a line
// "=rd= TOKEN LABEL". Box output is untrusted and may arrive cut, doubled or out of order, so
// everything here is checked and nothing is assumed about its size or form.
class TransferAnswer
{
public:
    struct Section {
        QString label; // empty for the lines before the first label
        QStringList lines;
    };

    // Every complete frame for `token` in `text`: one for each begin line, up to the first end
    // line after it, the first begin first. A piece that arrived twice makes a later begin line
    // the one that holds the whole answer, so a caller tries each in turn.
    [[nodiscard]] static QVector<TransferAnswer> framesIn(const QString& text, const QString& token);

    [[nodiscard]] bool has(const QString& label) const;
    // The lines of the first section with that label; empty when it is missing.
    [[nodiscard]] QStringList lines(const QString& label) const;
    [[nodiscard]] const QVector<Section>& sections() const { return parts; }

    // A section's first line as an MD5 sum ("<32 hex digits>  name"), lower case; empty when
    // the section holds none.
    [[nodiscard]] QString md5Of(const QString& label) const;
    // A section's first number (the output of "stat -c %s" or "wc -c"); nullopt when it starts
    // with anything else.
    [[nodiscard]] std::optional<qint64> numberOf(const QString& label) const;
    // The lines of a section that are messages of the box's tools (an error of dd or mv), with
    // dd's statistics left out; empty when there is none.
    [[nodiscard]] QStringList messagesIn(const QString& label) const;

    static const QString& marker();

private:
    QVector<Section> parts;
};

// The bytes of a section of base64 lines ("base64" output, wrapped or not); nullopt when the
// text is not base64.
[[nodiscard]] std::optional<QByteArray> decodeBase64Lines(const QStringList& lines);
// The bytes of "od -An -tx1 -v" output (two hex digits a byte, blanks between); nullopt when the
// text is not of that form.
[[nodiscard]] std::optional<QByteArray> decodeOdLines(const QStringList& lines);
