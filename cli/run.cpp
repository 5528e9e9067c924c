// SPDX-License-Identifier: GPL-3.0-or-later
#include "run.h"

#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/settings.h"

#include "interrupts.h"
#include "messages.h"
#include "progressbar.h"
#include "usage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace brimselcli {

namespace {

lineops::SourcesOperation sourcesOperation(lineops::Operation operation)
{
    switch (operation) {
    case lineops::Operation::Deduplicate: return lineops::deduplicateSources;
    case lineops::Operation::SortOnly: return lineops::sortOnlySources;
    case lineops::Operation::CountDupes: return lineops::countDupesSources;
    }
    return lineops::deduplicateSources;
}

// The names of --files0-from's list, each ended by NUL (the last may lack
// it), as GNU tools read them: no empty name, and no "-" in a list read from
// standard input, which the list itself takes.
std::vector<std::string> sourcesListedIn(const std::string& list)
{
    const bool fromStandardInput = list == "-";
    std::FILE* file = fromStandardInput ? stdin : std::fopen(list.c_str(), "rbe");
    if (file == nullptr)
        lineops::throwOpenError(list, errno);
    std::vector<std::string> names;
    std::string name;
    for (int c; (c = std::getc(file)) != EOF || !name.empty();) {
        if (c != EOF && c != '\0') {
            name += static_cast<char>(c);
            continue;
        }
        if (name.empty())
            throw lineops::Error(printed(_("the list \"%s\" holds an empty name (number %zu)"),
                                         lineops::nameForMessage(list).c_str(), names.size() + 1));
        if (fromStandardInput && name == "-")
            throw lineops::Error(_("a list read from standard input cannot name standard input (\"-\")"));
        names.push_back(std::move(name));
        name.clear();
        if (c == EOF)
            break;
    }
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    if (!fromStandardInput)
        std::fclose(file);
    if (failed)
        lineops::throwOpenError(list, readError);
    if (names.empty())
        throw lineops::Error(printed(_("the list \"%s\" names no source"), lineops::nameForMessage(list).c_str()));
    return names;
}

// Whether the bar is drawn: where asked, or by default on a terminal that
// does not show the output itself.
bool drawsBar(const Request& request)
{
    const bool onTerminal =
        ::isatty(STDERR_FILENO) == 1 && !(request.output == "/dev/stdout" && ::isatty(STDOUT_FILENO) == 1);
    return request.bar == ProgressBar::Always || (request.bar == ProgressBar::Auto && onTerminal);
}

void tell(const std::string& text)
{
    std::fprintf(stderr, "brimsel-cli: %s\n", text.c_str());
    std::fflush(stderr);
}

// The sources, the collation and the operation, once the options are known
// to fit it.
void work(Request& request, bool drawBar)
{
    if (request.sourcesList) {
        for (const std::string& name : sourcesListedIn(*request.sourcesList))
            request.sources.push_back(name);
    }
    if (request.sources.empty())
        request.sources.emplace_back("/dev/stdin");
    // Before the program opens any file of its own.
    for (const std::string& source : request.sources)
        lineops::checkDescriptorNames(source, request.output);
    std::string localeWarning;
    const lineops::LineCollation collation(lineops::textSettingsFromEnvironment(&localeWarning));
    if (!localeWarning.empty())
        std::fprintf(stderr, "brimsel-cli: %s\n", printed(_("warning: %s"), translated(localeWarning).c_str()).c_str());
    TerminalProgress progress(drawBar);
    lineops::OperationOptions& options = request.options;
    options.progress = &progress;
    const lineops::OperationResult result =
        sourcesOperation(request.operation)(request.sources, request.output, collation, options);
    if (options.explain)
        options.explain("lines: " + std::to_string(result.linesRead) + " read, " + std::to_string(result.linesWritten) +
                        " written");
}

} // namespace

int runRequest(Request request)
{
    if (request.verbose)
        request.options.explain = tell;
    const bool drawBar = drawsBar(request);
    stopOnInterrupts();
    try {
        // Before the list of sources is read or the locale looked at.
        lineops::checkOptions(request.operation, request.options);
        work(request, drawBar);
    } catch (const lineops::EOptionMisfit& misfit) {
        return usageError(translated(misfit.what()));
    } catch (const std::exception& error) {
        // Interrupted: nothing was written. A call the interrupt ended may
        // have failed for it; that is no failure to report.
        if (interrupted())
            endByInterruption();
        std::fprintf(stderr, "brimsel-cli: %s\n", lineops::withFullStop(translated(error.what())).c_str());
        return 1;
    }
    return 0;
}

} // namespace brimselcli
