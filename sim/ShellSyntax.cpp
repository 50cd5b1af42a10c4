/*
 * Turns a command line into a tree of lists, pipelines and commands in two passes, without running
 * anything. The lexer first cuts the whole line into tokens and settles quoting and "$". The
 * parser then descends over the tokens from list to and-or item to pipeline to command, and back
 * to list for the body of a group. As the first pass finishes before the second begins, something
 * the lexer refuses is reported even when a syntax error stands earlier in the line. A step that
 * fails returns false and leaves its message behind, which ends the parse.
 */
#include "sim/ShellSyntax.h"

#include <QSet>

namespace shell {

// Quoting takes the special meaning away, so '{' and \{ are not bare. Looking at one part is
// enough because the lexer merges neighbouring text of the same quoting.
bool Word::isBare(const QString& text) const
{
    return parts.size() == 1 && parts[0].kind == WordPart::Kind::Text && !parts[0].quoted && parts[0].text == text;
}

namespace {

// The kind decides which of the fields is to be read. A default token is the End marker.
struct Token {
    enum class Kind { Word, Operator, IoNumber, Newline, End };
    Kind kind = Kind::End;
    Word word;   // Word
    QString op;  // Operator
    int number = 0; // IoNumber
};

// Turns the line into words and operators; quoting and "$" are dealt with here.
class Lexer {
public:
    explicit Lexer(const QString& text) : line(text) {}

    // Fills the list from left to right and, on success, closes it with one End token, which the
    // parser needs to know where to stop. After a failure the list is incomplete.
    bool run(std::vector<Token>* tokens, QString* error)
    {
        while (true) {
            skipBlanks();
            if (at >= line.size()) {
                tokens->push_back(Token{});
                return true;
            }
            const QChar c = line.at(at);
            if (c == QLatin1Char('\n')) {
                ++at;
                Token t;
                t.kind = Token::Kind::Newline;
                tokens->push_back(t);
            } else if (c == QLatin1Char('#')) {
                // A "#" opens a comment only where a word could begin; further in, readWord()
                // takes it as text, so a#b is one word. The line break stays unread and still
                // becomes a Newline token.
                while (at < line.size() && line.at(at) != QLatin1Char('\n'))
                    ++at;
            } else if (isOperatorStart(c)) {
                Token t;
                if (!readOperator(&t, error))
                    return false;
                tokens->push_back(t);
            } else {
                Token t;
                if (!readWord(&t, error))
                    return false;
                tokens->push_back(t);
            }
        }
    }

private:
    // These characters end an unquoted word even without blanks, so a|b gives three tokens.
    static bool isOperatorStart(QChar c) { return QStringLiteral("|&;<>()").contains(c); }

    // Line breaks are not skipped as blanks, because they separate commands and need a token.
    void skipBlanks()
    {
        while (at < line.size()) {
            const QChar c = line.at(at);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
                ++at;
            } else if (c == QLatin1Char('\\') && at + 1 < line.size() && line.at(at + 1) == QLatin1Char('\n')) {
                at += 2; // a line continuation between words
            } else {
                break;
            }
        }
    }

    bool readOperator(Token* t, QString* error)
    {
        // The first match wins, so two-character operators must come before the single ones: with
        // "|" ahead of "||", a||b would be read as two pipes.
        static const char* const operators[] = {"&&", "||", ";;", "<<", ">>", "<&", ">&", "<>", ">|", "|", "&", ";",
            "<", ">", "(", ")"};
        for (const char* op : operators) {
            const QString text = QLatin1String(op);
            if (line.midRef(at, text.size()) == text) {
                at += text.size();
                t->kind = Token::Kind::Operator;
                t->op = text;
                // The operators refused from here on never reach the parser, which therefore has
                // no rule for them.
                if (text == QLatin1String("&")) {
                    *error = QStringLiteral("sh: background jobs (&) are not supported by this box's agent");
                    return false;
                }
                if (text == QLatin1String("<<")) {
                    *error = QStringLiteral("sh: here-documents (<<) are not supported by this box's agent");
                    return false;
                }
                if (text == QLatin1String("<>") || text == QLatin1String(";;")) {
                    *error = QStringLiteral("sh: syntax error: unexpected \"%1\"").arg(text);
                    return false;
                }
                return true;
            }
        }
        return false; // not reached: called on an operator's first character
    }

    // Opens a new part when the quoting changes or the last part is "$?". So a"b"c becomes three
    // parts while abc stays one, which isBare() and the keyword check rely on.
    void addText(Word* word, QChar c, bool quoted)
    {
        if (word->parts.empty() || word->parts.back().kind != WordPart::Kind::Text || word->parts.back().quoted != quoted)
            word->parts.push_back(WordPart{WordPart::Kind::Text, QString(), quoted});
        word->parts.back().text += c;
    }

    // "$" at `at`: "$?" becomes a piece of its own; a lone "$" stays text; the rest is refused.
    bool readDollar(Word* word, bool quoted, QString* error)
    {
        // At the end of the line this is a null character, which passes none of the tests below
        // and leaves a lone "$".
        const QChar next = at + 1 < line.size() ? line.at(at + 1) : QChar();
        if (next == QLatin1Char('?')) {
            word->parts.push_back(WordPart{WordPart::Kind::LastStatus, QString(), quoted});
            at += 2;
            return true;
        }
        if (next == QLatin1Char('(')) {
            *error = QStringLiteral("sh: command substitution ($(...) and `...`) is not supported by this box's agent");
            return false;
        }
        if (next.isLetterOrNumber() || next == QLatin1Char('_') || next == QLatin1Char('{')
            || QStringLiteral("$#@*!-").contains(next)) {
            // From here on only the message is built; end marks how much of the reference it
            // quotes. $HOME/x gives $HOME, ${A}b gives ${A}, and $12 gives $1, as only names are
            // extended. Without a closing brace just "${" is quoted.
            int end = at + 2;
            if (next == QLatin1Char('{')) {
                const int close = line.indexOf(QLatin1Char('}'), at);
                end = close < 0 ? end : close + 1;
            }
            while ((next.isLetter() || next == QLatin1Char('_')) && end < line.size()
                   && (line.at(end).isLetterOrNumber() || line.at(end) == QLatin1Char('_')))
                ++end;
            *error = QStringLiteral("sh: %1: variables are not supported by this box's agent (only $? is)")
                         .arg(line.mid(at, end - at));
            return false;
        }
        addText(word, QLatin1Char('$'), quoted);
        ++at;
        return true;
    }

    // Reads up to an unquoted blank, line break or operator character, joining quoted and unquoted
    // stretches into one word. run() calls it only where a word starts, so a successful read
    // yields at least one part.
    bool readWord(Token* t, QString* error)
    {
        t->kind = Token::Kind::Word;
        Word& word = t->word;
        while (at < line.size()) {
            const QChar c = line.at(at);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
                || isOperatorStart(c))
                break;
            if (c == QLatin1Char('\'')) {
                // Nothing is special between single quotes, not even a backslash, so the next
                // quote closes.
                const int close = line.indexOf(QLatin1Char('\''), at + 1);
                if (close < 0) {
                    *error = QStringLiteral("sh: syntax error: unterminated quoted string");
                    return false;
                }
                // '' is an empty word of its own, as in printf '' >file.
                word.parts.push_back(WordPart{WordPart::Kind::Text, line.mid(at + 1, close - at - 1), true});
                at = close + 1;
            } else if (c == QLatin1Char('"')) {
                if (!readDoubleQuoted(&word, error))
                    return false;
            } else if (c == QLatin1Char('\\')) {
                if (at + 1 >= line.size()) {
                    // A backslash at the very end has nothing to escape and stands for itself.
                    addText(&word, c, true);
                    ++at;
                } else if (line.at(at + 1) == QLatin1Char('\n')) {
                    // A continuation inside a word adds nothing and does not end it, so both
                    // halves join.
                    at += 2;
                } else {
                    // Marked as quoted so that the character loses its special meaning, as in \{
                    // or \if.
                    addText(&word, line.at(at + 1), true);
                    at += 2;
                }
            } else if (c == QLatin1Char('$')) {
                if (!readDollar(&word, false, error))
                    return false;
            } else if (c == QLatin1Char('`')) {
                *error = QStringLiteral("sh: command substitution ($(...) and `...`) is not supported by this box's agent");
                return false;
            } else {
                addText(&word, c, false);
                ++at;
            }
        }
        // Digits right before "<" or ">" name the descriptor of a redirection.
        if (at < line.size() && (line.at(at) == QLatin1Char('<') || line.at(at) == QLatin1Char('>'))
            && word.parts.size() == 1 && !word.parts[0].quoted && word.parts[0].kind == WordPart::Kind::Text) {
            // 2>err gives the number 2, then ">". In 2 >err the blank ends the word first, so 2
            // stays an argument, and '2'>err stays one because it is quoted.
            bool ok = false;
            const int fd = word.parts[0].text.toInt(&ok);
            // Longer numbers remain words: echo 100>f prints to f through descriptor 1, with 100
            // as the argument. The "+" test is needed because toInt() accepts +1.
            if (ok && word.parts[0].text.size() <= 2 && !word.parts[0].text.startsWith(QLatin1Char('+'))) {
                t->kind = Token::Kind::IoNumber;
                t->number = fd;
            }
        }
        return true;
    }

    // Starts on the opening quote and stops behind the closing one. "$?" keeps its meaning inside,
    // so "a$?b" adds three parts, each marked quoted.
    bool readDoubleQuoted(Word* word, QString* error)
    {
        ++at;
        // "" is an empty word of its own.
        word->parts.push_back(WordPart{WordPart::Kind::Text, QString(), true});
        while (true) {
            if (at >= line.size()) {
                *error = QStringLiteral("sh: syntax error: unterminated quoted string");
                return false;
            }
            const QChar c = line.at(at);
            if (c == QLatin1Char('"')) {
                ++at;
                return true;
            }
            if (c == QLatin1Char('\\') && at + 1 < line.size()) {
                const QChar next = line.at(at + 1);
                if (next == QLatin1Char('\n')) {
                    at += 2;
                } else if (QStringLiteral("$`\"\\").contains(next)) {
                    // Before these four characters the backslash is dropped and the character
                    // becomes plain text.
                    addText(word, next, true);
                    at += 2;
                } else {
                    // Before another character the backslash is kept, so "\n" stays two
                    // characters; the second is added in the next round.
                    addText(word, c, true);
                    ++at;
                }
            } else if (c == QLatin1Char('$')) {
                if (!readDollar(word, true, error))
                    return false;
            } else if (c == QLatin1Char('`')) {
                *error = QStringLiteral("sh: command substitution ($(...) and `...`) is not supported by this box's agent");
                return false;
            } else {
                addText(word, c, true);
                ++at;
            }
        }
    }

    // A reference, not a copy: the string must outlive the lexer, as it does in parse().
    const QString& line;
    int at = 0;
};

// Recursive descent over the tokens, after the grammar of POSIX sh.
class Parser {
public:
    explicit Parser(std::vector<Token> list) : tokens(std::move(list)) {}

    // A blank line, or one with only a comment, gives an empty list rather than an error.
    std::optional<List> parseLine(QString* error)
    {
        List list;
        if (!parseList(&list, Terminator::End))
            return fail(error);
        // parseList() stops quietly at a token it cannot go on with, so leftovers surface here,
        // such as the ")" in echo a ).
        if (peek().kind != Token::Kind::End) {
            problem = unexpected(peek());
            return fail(error);
        }
        return list;
    }

private:
    // What closes the list being parsed: the end of the line, "}" or ")".
    enum class Terminator { End, Brace, Paren };

    std::optional<List> fail(QString* error)
    {
        *error = problem;
        return std::nullopt;
    }

    // Needs no range check, because the tokens end with End and next() does not step past it.
    const Token& peek() const { return tokens[position]; }
    void next()
    {
        if (position + 1 < tokens.size())
            ++position;
    }
    bool isOperator(const char* op) const
    {
        return peek().kind == Token::Kind::Operator && peek().op == QLatin1String(op);
    }
    void skipNewlines()
    {
        while (peek().kind == Token::Kind::Newline)
            next();
    }

    // A word is put together again from its parts, so it appears without its quotes.
    static QString unexpected(const Token& t)
    {
        switch (t.kind) {
        case Token::Kind::End: return QStringLiteral("sh: syntax error: unexpected end of file");
        case Token::Kind::Newline: return QStringLiteral("sh: syntax error: unexpected newline");
        case Token::Kind::Operator: return QStringLiteral("sh: syntax error: unexpected \"%1\"").arg(t.op);
        case Token::Kind::IoNumber: return QStringLiteral("sh: syntax error: unexpected \"%1\"").arg(t.number);
        case Token::Kind::Word: break;
        }
        QString text;
        for (const WordPart& p : t.word.parts)
            text += p.kind == WordPart::Kind::LastStatus ? QStringLiteral("$?") : p.text;
        return QStringLiteral("sh: syntax error: unexpected \"%1\"").arg(text);
    }

    // End stops a list even inside a group, and parseCommand() then reports the missing closer. A
    // "}" counts only where a command could start: { echo a; } closes, but in { echo a } it is an
    // argument of echo and the group stays open.
    bool atListEnd(Terminator until) const
    {
        const Token& t = peek();
        if (t.kind == Token::Kind::End)
            return true;
        if (until == Terminator::Brace && t.kind == Token::Kind::Word && t.word.isBare(QStringLiteral("}")))
            return true;
        return until == Terminator::Paren && isOperator(")");
    }

    // Each round takes one and-or item and the separator behind it. Without a separator the loop
    // ends, and the caller judges the token found there.
    bool parseList(List* list, Terminator until)
    {
        skipNewlines();
        while (!atListEnd(until)) {
            AndOr item;
            if (!parseAndOr(&item))
                return false;
            list->items.push_back(std::move(item));
            if (isOperator(";") || peek().kind == Token::Kind::Newline) {
                next();
                // Extra line breaks add no items, whereas a second ";" goes on to parseCommand()
                // and is refused.
                skipNewlines();
                continue;
            }
            break;
        }
        // A group must hold a command, so ( ) and { } are refused, while a whole line may be
        // empty.
        if (list->items.empty() && until != Terminator::End) {
            problem = unexpected(peek());
            return false;
        }
        return true;
    }

    // Both operators rank equally and are stored flat, in the order written. a && b || c gives
    // three pipelines and andThen {true, false}, one entry fewer than pipelines.
    bool parseAndOr(AndOr* item)
    {
        Pipeline first;
        if (!parsePipeline(&first))
            return false;
        item->pipelines.push_back(std::move(first));
        while (isOperator("&&") || isOperator("||")) {
            item->andThen.push_back(isOperator("&&"));
            next();
            // The right-hand side may start on a later line, since the operator shows that more
            // follows.
            skipNewlines();
            Pipeline more;
            if (!parsePipeline(&more))
                return false;
            item->pipelines.push_back(std::move(more));
        }
        return true;
    }

    // A leading "!" is stored on the pipeline and so concerns it as a whole, not its first
    // command.
    bool parsePipeline(Pipeline* pipeline)
    {
        if (peek().kind == Token::Kind::Word && peek().word.isBare(QStringLiteral("!"))) {
            pipeline->negated = true;
            next();
        }
        while (true) {
            Command command;
            if (!parseCommand(&command))
                return false;
            pipeline->commands.push_back(std::move(command));
            if (!isOperator("|"))
                return true;
            next();
            skipNewlines();
        }
    }

    // Reads an optional descriptor, the operator and the target, in that order. Without a number,
    // input takes descriptor 0 and output keeps the default of 1.
    bool parseRedirection(Command* command)
    {
        Redirection r;
        bool fdGiven = false;
        if (peek().kind == Token::Kind::IoNumber) {
            r.fd = peek().number;
            fdGiven = true;
            next();
        }
        const QString op = peek().kind == Token::Kind::Operator ? peek().op : QString();
        if (op == QLatin1String("<") || op == QLatin1String("<&")) {
            // For "<&" and ">&" the kind set here is provisional; the "&" branch below turns it
            // into Duplicate or Close.
            r.op = Redirection::Op::Input;
            if (!fdGiven)
                r.fd = 0;
        } else if (op == QLatin1String(">") || op == QLatin1String(">|") || op == QLatin1String(">&")) {
            r.op = Redirection::Op::Output;
        } else if (op == QLatin1String(">>")) {
            r.op = Redirection::Op::Append;
        } else {
            problem = unexpected(peek());
            return false;
        }
        next();
        // A line break does not count as a word, so the target has to follow on the same line.
        if (peek().kind != Token::Kind::Word) {
            problem = unexpected(peek());
            return false;
        }
        r.target = peek().word;
        next();
        if (op.endsWith(QLatin1Char('&'))) {
            // N>&M and N<&M copy descriptor M; "-" closes N.
            if (r.target.isBare(QStringLiteral("-"))) {
                r.op = Redirection::Op::Close;
            } else {
                bool ok = false;
                // 2>&1 gives fd 2 and toFd 1. A file name does not convert to a number, so >&file
                // ends in the error below.
                const int to = r.target.parts.size() == 1 ? r.target.parts[0].text.toInt(&ok) : -1;
                if (!ok || to < 0) {
                    problem = QStringLiteral("sh: syntax error: bad file descriptor after \"%1\"").arg(op);
                    return false;
                }
                r.op = Redirection::Op::Duplicate;
                r.toFd = to;
            }
        }
        // The order has to be kept: >f 2>&1 sends both descriptors to f, while 2>&1 >f sends only
        // descriptor 1 there.
        command->redirections.push_back(std::move(r));
        return true;
    }

    // Must accept the same operators as parseRedirection(). A number is enough by itself, because
    // the lexer makes an IoNumber only in front of "<" or ">".
    bool isRedirectionStart() const
    {
        if (peek().kind == Token::Kind::IoNumber)
            return true;
        return isOperator("<") || isOperator(">") || isOperator(">>") || isOperator("<&") || isOperator(">&")
            || isOperator(">|");
    }

    // The first token tells the three kinds apart. "(" is an operator and needs no blank after it,
    // but "{" is a word, so {echo is a command name.
    bool parseCommand(Command* command)
    {
        // Stays valid across next(), as the token list no longer changes, but keeps naming the
        // first token; the current one comes from peek().
        const Token& first = peek();
        if (first.kind == Token::Kind::Word && first.word.isBare(QStringLiteral("{"))) {
            next();
            command->kind = Command::Kind::Group;
            if (!parseBody(command, Terminator::Brace))
                return false;
            // The body may also have stopped at something else, as at the ")" in { a ), so the
            // closer is checked here.
            if (!(peek().kind == Token::Kind::Word && peek().word.isBare(QStringLiteral("}")))) {
                problem = peek().kind == Token::Kind::End
                    ? QStringLiteral("sh: syntax error: unexpected end of file (expecting \"}\")")
                    : unexpected(peek());
                return false;
            }
            next();
            return parseTrailingRedirections(command);
        }
        if (isOperator("(")) {
            next();
            command->kind = Command::Kind::Subshell;
            if (!parseBody(command, Terminator::Paren))
                return false;
            if (!isOperator(")")) {
                problem = peek().kind == Token::Kind::End
                    ? QStringLiteral("sh: syntax error: unexpected end of file (expecting \")\")")
                    : unexpected(peek());
                return false;
            }
            next();
            return parseTrailingRedirections(command);
        }
        // Later words are not checked, so echo if is accepted.
        if (first.kind == Token::Kind::Word && !refuseKeyword(first.word))
            return false;
        // Words and redirections may be mixed: >f echo a yields the words echo and a, and one
        // redirection.
        while (true) {
            if (isRedirectionStart()) {
                if (!parseRedirection(command))
                    return false;
            } else if (peek().kind == Token::Kind::Word) {
                command->words.push_back(peek().word);
                next();
            } else {
                break;
            }
        }
        // A redirection alone is a command, as in >f. With neither, a command is missing, as after
        // the operator in a &&.
        if (command->words.empty() && command->redirections.empty()) {
            problem = unexpected(peek());
            return false;
        }
        return true;
    }

    // Parses what stands between the brackets and attaches it to the command; the closing token is
    // left to parseCommand().
    bool parseBody(Command* command, Terminator until)
    {
        // Nesting is parsed by recursion: a line of a million "(" must not use up the stack.
        if (++depth > kMaxDepth) {
            problem = QStringLiteral("sh: syntax error: groups nested deeper than %1").arg(kMaxDepth);
            return false;
        }
        auto body = std::make_shared<List>();
        const bool ok = parseList(body.get(), until);
        // Only groups open at the same time count, so (a); (b) never gets beyond one.
        --depth;
        if (!ok)
            return false;
        command->body = std::move(body);
        return true;
    }

    // These apply to the group as a whole. Nothing else may follow directly: in { a; } b the b is
    // left over and refused further up.
    bool parseTrailingRedirections(Command* command)
    {
        while (isRedirectionStart()) {
            if (!parseRedirection(command))
                return false;
        }
        return true;
    }

    // The first word of a command: compound commands and assignments are not this shell's.
    bool refuseKeyword(const Word& word)
    {
        static const QSet<QString> keywords = {QStringLiteral("if"), QStringLiteral("then"), QStringLiteral("else"),
            QStringLiteral("elif"), QStringLiteral("fi"), QStringLiteral("for"), QStringLiteral("while"),
            QStringLiteral("until"), QStringLiteral("do"), QStringLiteral("done"), QStringLiteral("case"),
            QStringLiteral("esac"), QStringLiteral("function"), QStringLiteral("}")};
        // Quoting lifts the refusal: 'if' passes as a command name.
        if (word.parts.size() == 1 && !word.parts[0].quoted && keywords.contains(word.parts[0].text)) {
            // Reached when no group waits for the "}" or a command is still due, as in { a && }.
            problem = word.parts[0].text == QLatin1String("}")
                ? QStringLiteral("sh: syntax error: unexpected \"}\"")
                : QStringLiteral("sh: syntax error: \"%1\" is not supported by this box's shell (no if, for, while, case)")
                      .arg(word.parts[0].text);
            return false;
        }
        // The first part is enough: FOO="a b" is caught by its unquoted FOO=.
        if (!word.parts.empty() && !word.parts[0].quoted && word.parts[0].kind == WordPart::Kind::Text) {
            const QString& text = word.parts[0].text;
            const int eq = text.indexOf(QLatin1Char('='));
            // Only a proper name before "=" makes an assignment: A_1=x is refused, while 1a=x,
            // a-b=x and =x pass as words.
            bool name = eq > 0 && !text.at(0).isDigit();
            for (int i = 0; name && i < eq; ++i)
                name = text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_');
            if (name) {
                problem = QStringLiteral("sh: %1: variables are not supported by this box's agent (only $? is)")
                              .arg(text.left(80));
                return false;
            }
        }
        return true;
    }

    // The 64th nested group is still accepted, the 65th is not.
    static constexpr int kMaxDepth = 64;

    // Must not be empty and must end with End, since peek() reads it unchecked.
    std::vector<Token> tokens;
    size_t position = 0;
    int depth = 0;
    // Set by the step that fails; fail() hands it to the caller.
    QString problem;
};

} // namespace

// If either pass fails, the caller gets no partial list.
std::optional<List> parse(const QString& line, QString* error)
{
    std::vector<Token> tokens;
    Lexer lexer(line);
    if (!lexer.run(&tokens, error))
        return std::nullopt;
    return Parser(std::move(tokens)).parseLine(error);
}

} // namespace shell
