// brimsel-cli: the line operations from a shell.
#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/operations.h"
#include "lineops/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: brimsel-cli COMMAND SOURCE OUTPUT\n"
    "Rewrites the text file SOURCE line by line into OUTPUT, in the locale's\n"
    "alphabetical order with letter case ignored; every output line ends in CR LF.\n"
    "\n"
    "Commands:\n"
    "  dedupe   the distinct lines (the first spelling of each)\n"
    "  sort     every line\n"
    "  count    each distinct line followed by \": \" and how often it occurs\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "OUTPUT is replaced as a whole only when the operation succeeds; it may name SOURCE.\n"
    "Exit status: 0 on success, 1 when the operation fails, 2 on wrong usage.\n";

using Operation = void (*)(const std::string&, const std::string&, const lineops::LineCollation&);

Operation operationNamed(const std::string& name)
{
    if (name == "dedupe")
        return lineops::deduplicate;
    if (name == "sort")
        return lineops::sortOnly;
    if (name == "count")
        return lineops::countDupes;
    return nullptr;
}

// --help and --version succeed only when their text reached standard output
// (a closed pipe or a full disk is no success).
int finishStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "brimsel-cli: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int usageError(const char* why)
{
    std::fprintf(stderr, "brimsel-cli: %s\n%s", why, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return finishStandardOutput();
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("brimsel-cli %s\n", BRIMSEL_VERSION);
        return finishStandardOutput();
    }
    if (argc != 4)
        return usageError("expected a command, a source and an output");
    const Operation operation = operationNamed(argv[1]);
    if (operation == nullptr)
        return usageError((std::string("unknown command '") + argv[1] + "'").c_str());

    try {
        const lineops::LineCollation collation(lineops::textSettingsFromEnvironment());
        operation(argv[2], argv[3], collation);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", lineops::withFullStop(error.what()).c_str());
        return 1;
    }
    return 0;
}
