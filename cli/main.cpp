// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-cli: the line operations from a shell.
#include "lineops/errors.h"
#include "lineops/resources.h"

#include "commandline.h"
#include "messages.h"
#include "run.h"
#include "usage.h"

#include <clocale>
#include <csignal>
#include <utility>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    brimselcli::openCatalogue();
    // A shell user reads the names they typed; the window shows full paths.
    lineops::setNamesInMessages(lineops::NamesInMessages::AsGiven);
    // A closed pipe downstream ends the program quietly, as it ends other
    // filters, even where the caller ignored the signal.
    std::signal(SIGPIPE, SIG_DFL);
    lineops::ignoreFileSizeSignal();
    brimselcli::Request request;
    try {
        request = brimselcli::readCommandLine(argc, argv);
    } catch (const brimselcli::UsageError& wrong) {
        return brimselcli::usageError(wrong.what());
    }
    switch (request.asked) {
    case brimselcli::Request::Asked::Help: return brimselcli::showHelp();
    case brimselcli::Request::Asked::Version: return brimselcli::showVersion();
    case brimselcli::Request::Asked::Work: break;
    }
    return brimselcli::runRequest(std::move(request));
}
