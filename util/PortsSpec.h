#pragma once

#include <QString>

struct Endpoints;

// A ports text such as "login=18443 command=11443 relay=19246 agent=19247 web=12080" (words
// separated by blanks or commas; any subset; rd-sandbox's "ready" line as it stands), as
// rd-exec's and the console's --ports take it: only ports change, never a host.
struct PortsSpecProblem {
    enum class Kind {
        None,
        NotNamePort, // a word that is not name=port with a port of 0 to 65535
        UnknownName, // a name other than login, command, relay, agent, web
    };
    Kind kind = Kind::None;
    QString word; // the word at fault: the whole word, or the unknown name
};

// Applies `spec` to `e`; on a problem `e` may be changed in part.
[[nodiscard]] PortsSpecProblem applyPorts(const QString& spec, Endpoints& e);
