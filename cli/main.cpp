/*
 * Sets up the Qt application; runExec()'s result becomes the exit code.
 */
#include "cli/ExecMain.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return runExec(app);
}
