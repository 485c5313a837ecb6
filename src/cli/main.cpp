// lumora-cli: the reading engine from the command line, with the data folder's settings and database.
// The commands are the rows of the command table (cli/commands.cpp).
#include "cli/command.h"
#include "common/processlimits.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    lumora::ignoreFileSizeLimitSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return lumora::cli::runCommandLine(args);
}
