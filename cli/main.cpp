// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-cli: the line operations from a shell.
#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/operations.h"
#include "lineops/resources.h"
#include "lineops/settings.h"

#include "messages.h"

#include <brimsel/versionnotice.h>

#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using brimselcli::printed;
using brimselcli::quoted;

// The text of --help, translated as a whole (the German catalogue in po/).
constexpr const char* kUsage = N_("Usage: brimsel-cli [OPTION]... COMMAND [SOURCE [OUTPUT]]\n"
                                  "  or:  brimsel-cli [OPTION]... -o OUTPUT COMMAND [SOURCE]...\n"
                                  "  or:  brimsel-cli [OPTION]... --files0-from=FILE COMMAND\n"
                                  "Rewrites the text file SOURCE line by line into OUTPUT, in the locale's\n"
                                  "alphabetical order with letter case ignored. A source that starts with a\n"
                                  "UTF-16 byte-order mark is written back in its own UTF-16. A source in\n"
                                  "gzip, zstd or xz (told by its first bytes) is read decompressed.\n"
                                  "\n"
                                  "Commands:\n"
                                  "  dedupe   the distinct lines (the first spelling of each)\n"
                                  "  sort     every line\n"
                                  "  count    each distinct line followed by \": \" and how often it occurs\n"
                                  "\n"
                                  "SOURCE and OUTPUT:\n"
                                  "  Without OUTPUT the output goes to standard output; without SOURCE too,\n"
                                  "  standard input is read, as other filters do. A regular file named as\n"
                                  "  OUTPUT is replaced as a whole, only when the operation succeeds; it may\n"
                                  "  name SOURCE. \"-\" as SOURCE reads standard input, \"-\" as OUTPUT writes\n"
                                  "  standard output. A pipe, a FIFO or a device as SOURCE is read to its end;\n"
                                  "  as OUTPUT (and /dev/stdout, /dev/fd/N) it is written as a stream, which\n"
                                  "  cannot be replaced as a whole: a failure may leave part of the output\n"
                                  "  written there.\n"
                                  "  With -o every operand after COMMAND is a source (none: standard\n"
                                  "  input), read as one in the order given; each keeps its own lines.\n"
                                  "  Every source is opened before anything is written.\n"
                                  "\n"
                                  "Order (the locale's alphabetical order unless one is given; under the C or\n"
                                  "POSIX collation locale, the order of code points):\n"
                                  "  --keep-order     dedupe, count: each distinct line where it first occurs\n"
                                  "                   in SOURCE, nothing sorted (the fastest)\n"
                                  "  --by-count       count: the most frequent line first, equal counts in\n"
                                  "                   alphabetical order\n"
                                  "  -r, --reverse    the order the other way round (with sort, equal lines\n"
                                  "                   then keep their order in SOURCE); not with --keep-order\n"
                                  "  --case-sensitive two lines are one only when their bytes are equal; lines\n"
                                  "                   that differ only in case are ordered by their code points\n"
                                  "                   (under the C or POSIX locale every line is ordered by its\n"
                                  "                   bytes, as LC_ALL=C sort orders them)\n"
                                  "  --natural        runs of digits are ordered by their value, so file2 comes\n"
                                  "                   before file10 (in any locale, C and POSIX too)\n"
                                  "\n"
                                  "Which lines (any of these together, in any order):\n"
                                  "  --repeated       dedupe, count: only the lines that occur more than once\n"
                                  "  --unique         dedupe, count: only the lines that occur exactly once\n"
                                  "  --subtract=FILE  leave out every line equal to a line of FILE (\"-\" for\n"
                                  "                   standard input); may be given again for more lists\n"
                                  "  --common=FILE    keep only the lines equal to a line of FILE; given again,\n"
                                  "                   of every FILE named. Lines are equal as the command\n"
                                  "                   takes them (with --case-sensitive, by their bytes;\n"
                                  "                   with -z, the lines of FILE end in NUL too);\n"
                                  "                   count counts only the lines kept. The lists are held\n"
                                  "                   in memory, taken from --memory; beyond half of it they\n"
                                  "                   are parted on disk\n"
                                  "\n"
                                  "Options:\n"
                                  "  -z, --zero-terminated\n"
                                  "                   lines end in NUL, not in line breaks, in SOURCE and in\n"
                                  "                   OUTPUT (as in lists of file names); CR and LF are then\n"
                                  "                   bytes of a line like any other, no byte-order mark is\n"
                                  "                   looked for, --eol does not apply, and the last output\n"
                                  "                   line ends in NUL too\n"
                                  "  -o, --output=OUTPUT\n"
                                  "                   write OUTPUT; every operand after COMMAND is a source\n"
                                  "  --files0-from=FILE\n"
                                  "                   read the sources named in FILE, each name ended by NUL\n"
                                  "                   (as find -print0 writes them; \"-\" for standard input);\n"
                                  "                   the output is -o OUTPUT or standard output\n"
                                  "  --decompress=yes|no\n"
                                  "                   read gzip, zstd and xz sources (and lists)\n"
                                  "                   decompressed (the default), or as their bytes\n"
                                  "  --eol=lf|crlf    end each output line in LF (the default) or in CR LF,\n"
                                  "                   as the window writes; ignored with -z\n"
                                  "  -S, --memory=SIZE\n"
                                  "                   plan to stay within SIZE bytes of memory (K, M, G, T for\n"
                                  "                   KiB, MiB, GiB, TiB; N% for N percent of the default, which\n"
                                  "                   is what the system and the limits of the process leave\n"
                                  "                   free); a larger source is sorted in runs on disk and\n"
                                  "                   merged, with the same result\n"
                                  "  --parallel=N     work with at most N threads (default: one for every\n"
                                  "                   core the process may use); the output is the same\n"
                                  "                   for any N\n"
                                  "  -T, --temp-dir=DIR\n"
                                  "                   where those runs go, and the UTF-8 copies of a UTF-16\n"
                                  "                   source (default: $TMPDIR when set, else the folder of\n"
                                  "                   OUTPUT); they take no name and vanish at the end\n"
                                  "  --progress=auto|always|never\n"
                                  "                   a bar on standard error while the work takes longer\n"
                                  "                   than half a second: auto (the default) draws it on a\n"
                                  "                   terminal that does not show the output itself\n"
                                  "  --verbose        tell on standard error how the work is planned: the\n"
                                  "                   budget, the workers, and whether it is done in memory\n"
                                  "                   or in runs on disk, and why\n"
                                  "  -h, --help       show this text and exit\n"
                                  "  --version        show the version and exit\n"
                                  "  --               end of the options (for names that start with \"-\")\n"
                                  "\n"
                                  "Exit status: 0 on success, 1 when the operation fails, 2 on wrong usage\n"
                                  "(one line on standard error says what is wrong). Ended by Ctrl+C, a\n"
                                  "termination request or a hang-up, it leaves the output as it was and ends\n"
                                  "by the same signal, as the shell expects (status 130, 143, 129).\n");

constexpr const char* kTryHelp = N_("Try 'brimsel-cli --help' for more information.\n");

// A bar on standard error, "Sorting  [#####.....]  50%", redrawn in place
// while the operation works, once it has worked for half a second; erased at
// the end. Without a terminal it draws nothing unless told to, so what
// scripts and logs capture stays as it was.
class TerminalProgress : public lineops::ProgressSnapshot {
public:
    explicit TerminalProgress(bool draw)
    {
        if (draw)
            m_painter = std::thread([this] { paint(); });
    }
    ~TerminalProgress() override
    {
        if (!m_painter.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_wake.notify_all();
        m_painter.join();
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool stopRequested() const override { return interruption.load(std::memory_order_relaxed) != 0; }

    // The signal of Ctrl+C, a termination request or a hang-up, 0 before
    // one came: the operation then stops at its next report, dropping what
    // it wrote, and the output stays as it was.
    static inline std::atomic<int> interruption{0};

private:
    static constexpr int kBarCells = 30;

    // Waits, returning false once the operation has ended.
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, time, [this] { return m_ended; });
    }

    void paint()
    {
        // The interrupts go to the operation's thread, where they can end a
        // blocking call such as opening a FIFO nobody reads.
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        sigaddset(&interrupts, SIGTERM);
        sigaddset(&interrupts, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
        if (!waitFor(std::chrono::milliseconds(500)))
            return;
        do
            draw();
        while (waitFor(std::chrono::milliseconds(100)));
        std::fprintf(stderr, "\r%*s\r", kBarCells + 20, "");
        std::fflush(stderr);
    }

    void draw() const
    {
        static const char* const kStageNames[] = {_("Reading"), _("Sorting"), _("Writing")};
        const std::uint64_t total = this->total();
        const std::uint64_t done = std::min(this->done(), total);
        const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
        const int cells = percent * kBarCells / 100;
        std::string bar(static_cast<std::size_t>(cells), '#');
        bar.append(static_cast<std::size_t>(kBarCells - cells), '.');
        std::fprintf(stderr, "\r%-10s [%s] %3d%%", kStageNames[static_cast<int>(stage())], bar.c_str(), percent);
        std::fflush(stderr);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ended = false;
    std::thread m_painter;
};

lineops::SourcesOperation operationNamed(const std::string& name)
{
    if (name == "dedupe")
        return lineops::deduplicateSources;
    if (name == "sort")
        return lineops::sortOnlySources;
    if (name == "count")
        return lineops::countDupesSources;
    return nullptr;
}

// --help and --version succeed only when their text reached standard output
// (a closed pipe or a full disk is no success).
int finishStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "brimsel-cli: %s\n",
                     printed(_("cannot write to standard output: %s"), std::strerror(errno)).c_str());
        return 1;
    }
    return 0;
}

// The first interrupt asks the operation to stop cleanly; a second one, with
// the default action back in place, ends the program at once.
void requestStop(int signalNumber)
{
    TerminalProgress::interruption.store(signalNumber, std::memory_order_relaxed);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Without SA_RESTART, so that an interrupt also ends a call that blocks (the
// open of a FIFO with no reader) instead of restarting it. A signal ignored
// on entry (the interrupts of a job in the background) stays ignored.
void stopOnInterrupts()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signalNumber : kInterrupts) {
        struct sigaction former {};
        if (sigaction(signalNumber, nullptr, &former) == 0 && former.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

// Once the operation has cleaned up after an interrupt, the program ends by
// the same signal, so that the shell sees it (a loop of calls stops) and a
// parent's WIFSIGNALED holds.
[[noreturn]] void endByInterruption()
{
    const int signalNumber = TerminalProgress::interruption.load(std::memory_order_relaxed);
    std::fflush(stderr);
    std::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

// The codes of the long options start above every byte, --help's too, so
// that a byte in optopt always means a short option.
constexpr int kFirstLongCode = 256;

// The option getopt_long just refused, as typed: a short one inside a
// cluster ("-xh") by its character, a long one by its word without a value.
std::string optionAsTyped(char** argv)
{
    // optopt holds a short option's byte (negative above 127, as char is
    // signed), a long option's code when it lacks its value or has one it
    // does not take, and 0 for an unknown long option.
    if (optopt != 0 && optopt < kFirstLongCode) {
        const auto byte = static_cast<unsigned char>(optopt);
        std::string typed = {'-', static_cast<char>(byte)};
        // The first byte of a UTF-8 character of several: its cluster goes
        // on, so getopt is still at it (argv[optind]), and the byte is the
        // first of its kind there, as an earlier one would have been refused
        // first. The rest of the character follows it.
        const char* cluster = argv[optind];
        if (byte >= 0xC0 && cluster != nullptr && cluster[0] == '-') {
            if (const char* at = std::strchr(cluster + 1, optopt)) {
                while ((static_cast<unsigned char>(*++at) & 0xC0) == 0x80)
                    typed += *at;
            }
        }
        return typed;
    }
    // getopt has stepped past the word of a long option; a value after its
    // name is no part of it ("--=x" has no name).
    const std::string word = argv[optind - 1];
    const auto value = word.find('=');
    return value > 2 ? word.substr(0, value) : word;
}

// The long options that an abbreviation getopt_long refused ("--ver") could
// mean, as "--version, --verbose"; empty for none or only one.
std::string meaningsOf(const std::string& typed, const option* options)
{
    const std::string prefix = typed.substr(2);
    if (prefix.empty() || prefix.find('=') != std::string::npos)
        return {};
    std::string meanings;
    int count = 0;
    for (const option* o = options; o->name != nullptr; ++o) {
        if (std::string_view(o->name).starts_with(prefix))
            meanings += (count++ == 0 ? "--" : ", --") + std::string(o->name);
    }
    return count > 1 ? meanings : std::string();
}

// Wrong usage, the GNU way: one line of what is wrong and where to read
// more, so that the reason is not lost above a screen of usage.
int usageError(const std::string& why)
{
    std::fprintf(stderr, "brimsel-cli: %s\n%s", why.c_str(), _(kTryHelp));
    return 2;
}

// Why the order asked for does not suit the command, or nullptr.
const char* orderingMisfit(const std::string& command, const lineops::Ordering& ordering)
{
    using lineops::LineOrder;
    if (ordering.order == LineOrder::FirstOccurrence && command == "sort")
        return _("--keep-order applies to dedupe and count");
    if (ordering.order == LineOrder::FirstOccurrence && ordering.reverse)
        return _("--keep-order cannot be reversed");
    if (ordering.order == LineOrder::ByCount && command != "count")
        return _("--by-count applies to count");
    return nullptr;
}

// A count of threads as --parallel takes it: a whole number from 1 to 1024,
// in decimal.
std::optional<unsigned> workerCountNamed(const char* text)
{
    constexpr unsigned kMostWorkers = 1024;
    unsigned count = 0;
    if (*text == '\0')
        return std::nullopt;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        count = count * 10 + static_cast<unsigned>(*c - '0');
        if (count > kMostWorkers)
            return std::nullopt;
    }
    if (count == 0)
        return std::nullopt;
    return count;
}

// "-" names standard input where a file is read.
std::string streamName(const std::string& name)
{
    return name == "-" ? "/dev/stdin" : name;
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

enum class ProgressBar { Auto, Always, Never };

// What the command line asks for, once its options and operands are read.
struct Request {
    lineops::SourcesOperation operation = nullptr;
    std::vector<std::string> sources;
    std::string output = "/dev/stdout";
    std::optional<std::string> sourcesList;
    ProgressBar bar = ProgressBar::Auto;
};

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    brimselcli::openCatalogue();
    // A shell user reads the names they typed; the window shows full paths.
    lineops::setNamesInMessages(lineops::NamesInMessages::AsGiven);
    enum {
        kHelp = kFirstLongCode,
        kVersion,
        kMemory,
        kTempDir,
        kParallel,
        kEol,
        kZeroTerminated,
        kKeepOrder,
        kByCount,
        kReverse,
        kCaseSensitive,
        kRepeated,
        kUnique,
        kSubtract,
        kCommon,
        kNatural,
        kVerbose,
        kOutput,
        kDecompress,
        kFiles0From,
        kProgress
    };
    static const option kOptions[] = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"memory", required_argument, nullptr, kMemory},
        {"temp-dir", required_argument, nullptr, kTempDir},
        {"parallel", required_argument, nullptr, kParallel},
        {"eol", required_argument, nullptr, kEol},
        {"zero-terminated", no_argument, nullptr, kZeroTerminated},
        {"keep-order", no_argument, nullptr, kKeepOrder},
        {"by-count", no_argument, nullptr, kByCount},
        {"reverse", no_argument, nullptr, kReverse},
        {"case-sensitive", no_argument, nullptr, kCaseSensitive},
        {"repeated", no_argument, nullptr, kRepeated},
        {"unique", no_argument, nullptr, kUnique},
        {"subtract", required_argument, nullptr, kSubtract},
        {"common", required_argument, nullptr, kCommon},
        {"natural", no_argument, nullptr, kNatural},
        {"verbose", no_argument, nullptr, kVerbose},
        {"output", required_argument, nullptr, kOutput},
        {"decompress", required_argument, nullptr, kDecompress},
        {"files0-from", required_argument, nullptr, kFiles0From},
        {"progress", required_argument, nullptr, kProgress},
        {nullptr, 0, nullptr, 0},
    };
    // A closed pipe downstream ends the program quietly, as it ends other
    // filters, even where the caller ignored the signal.
    std::signal(SIGPIPE, SIG_DFL);
    lineops::ignoreFileSizeSignal();
    lineops::OperationOptions options;
    options.streamSources = true;
    // Lines end in LF, as every Linux line tool writes them.
    options.lineBreak = lineops::LineBreak::Lf;
    Request request;
    std::optional<std::string> outputOption;
    opterr = 0;
    for (int choice; (choice = getopt_long(argc, argv, ":hzo:S:T:r", kOptions, nullptr)) != -1;) {
        switch (choice) {
        case 'h':
        case kHelp:
            std::fputs(_(kUsage), stdout);
            std::printf(_("\nReport bugs at <%s>.\n"), BRIMSEL_HOMEPAGE);
            return finishStandardOutput();
        case kVersion:
            std::printf("brimsel-cli %s\n%s", BRIMSEL_VERSION, brimsel::kVersionNotice);
            return finishStandardOutput();
        case 'S':
        case kMemory: {
            const auto bytes = lineops::parseMemorySize(optarg);
            if (!bytes)
                return usageError(printed(_("invalid memory size '%s'"), quoted(optarg).c_str()));
            options.memoryBudget = *bytes;
            break;
        }
        case 'T':
        case kTempDir: options.temporaryFolder = optarg; break;
        case kParallel: {
            const auto workers = workerCountNamed(optarg);
            if (!workers)
                return usageError(printed(_("invalid number of threads '%s'"), quoted(optarg).c_str()));
            options.workers = *workers;
            break;
        }
        case kEol:
            if (std::strcmp(optarg, "crlf") == 0)
                options.lineBreak = lineops::LineBreak::CrLf;
            else if (std::strcmp(optarg, "lf") == 0)
                options.lineBreak = lineops::LineBreak::Lf;
            else
                return usageError(printed(_("--eol takes lf or crlf, not '%s'"), quoted(optarg).c_str()));
            break;
        // Under NUL-ended lines --eol is ignored, as line-ending questions
        // are by other filters of NUL-ended lists: scripts that pass both
        // keep working.
        case 'z':
        case kZeroTerminated: options.lineEnd = lineops::LineEnd::Nul; break;
        case kKeepOrder:
        case kByCount: {
            const auto order = choice == kKeepOrder ? lineops::LineOrder::FirstOccurrence : lineops::LineOrder::ByCount;
            if (options.ordering.order != lineops::LineOrder::Alphabetical && options.ordering.order != order)
                return usageError(_("--keep-order and --by-count exclude each other"));
            options.ordering.order = order;
            break;
        }
        // A second output would quietly win over the first.
        case 'o':
        case kOutput:
            if (outputOption)
                return usageError(_("more than one output named with -o"));
            outputOption = optarg;
            break;
        case kFiles0From:
            if (request.sourcesList)
                return usageError(_("--files0-from given more than once"));
            request.sourcesList = optarg;
            break;
        case kDecompress:
            if (std::strcmp(optarg, "yes") == 0)
                options.decompress = true;
            else if (std::strcmp(optarg, "no") == 0)
                options.decompress = false;
            else
                return usageError(printed(_("--decompress takes yes or no, not '%s'"), quoted(optarg).c_str()));
            break;
        case kProgress:
            if (std::strcmp(optarg, "auto") == 0)
                request.bar = ProgressBar::Auto;
            else if (std::strcmp(optarg, "always") == 0)
                request.bar = ProgressBar::Always;
            else if (std::strcmp(optarg, "never") == 0)
                request.bar = ProgressBar::Never;
            else
                return usageError(
                    printed(_("--progress takes auto, always or never, not '%s'"), quoted(optarg).c_str()));
            break;
        case 'r':
        case kReverse: options.ordering.reverse = true; break;
        case kCaseSensitive: options.equality = lineops::Equality::ExactBytes; break;
        case kRepeated:
        case kUnique: {
            const auto occurrences =
                choice == kRepeated ? lineops::Occurrences::Repeated : lineops::Occurrences::Unique;
            lineops::Occurrences& chosen = options.selection.occurrences;
            if (chosen != lineops::Occurrences::Any && chosen != occurrences)
                return usageError(_("--repeated and --unique exclude each other"));
            chosen = occurrences;
            break;
        }
        case kSubtract: options.selection.subtract.push_back(streamName(optarg)); break;
        case kCommon: options.selection.common.push_back(streamName(optarg)); break;
        case kNatural: options.naturalNumbers = true; break;
        case kVerbose:
            options.explain = [](const std::string& text) {
                std::fprintf(stderr, "brimsel-cli: %s\n", text.c_str());
                std::fflush(stderr);
            };
            break;
        case ':': return usageError(printed(_("option '%s' needs a value"), quoted(optionAsTyped(argv)).c_str()));
        default: {
            const std::string typed = quoted(optionAsTyped(argv));
            if (optopt >= kFirstLongCode)
                return usageError(printed(_("option '%s' takes no value"), typed.c_str()));
            if (optopt == 0) {
                if (const std::string meanings = meaningsOf(typed, kOptions); !meanings.empty())
                    return usageError(printed(_("option '%s' is ambiguous: %s"), typed.c_str(), meanings.c_str()));
            }
            return usageError(printed(_("unknown option '%s'"), typed.c_str()));
        }
        }
    }

    // The operands: COMMAND [SOURCE [OUTPUT]], with -o COMMAND [SOURCE]...,
    // and with --files0-from COMMAND alone.
    if (optind == argc)
        return usageError(_("expected a command"));
    const std::string command = argv[optind];
    request.operation = operationNamed(command);
    if (request.operation == nullptr)
        return usageError(printed(_("unknown command '%s'"), quoted(command).c_str()));
    const std::vector<std::string> operands(argv + optind + 1, argv + argc);
    if (request.sourcesList) {
        const auto& lists = options.selection;
        const auto readsStandardInput = [](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), "/dev/stdin") != names.end();
        };
        if (*request.sourcesList == "-" && (readsStandardInput(lists.subtract) || readsStandardInput(lists.common)))
            return usageError(_("standard input cannot be both the list of sources and a list of lines"));
        if (!operands.empty())
            return usageError(printed(_("extra operand '%s': with --files0-from the sources are named in the list"),
                                      quoted(operands.front()).c_str()));
    } else if (!outputOption && operands.size() > 2) {
        return usageError(printed(_("extra operand '%s'"), quoted(operands[2]).c_str()));
    }
    if (const char* misfit = orderingMisfit(command, options.ordering))
        return usageError(misfit);
    if (options.selection.occurrences != lineops::Occurrences::Any && command == "sort")
        return usageError(options.selection.occurrences == lineops::Occurrences::Repeated
                              ? _("--repeated applies to dedupe and count")
                              : _("--unique applies to dedupe and count"));

    const std::size_t sourceOperands = outputOption ? operands.size() : std::min<std::size_t>(operands.size(), 1);
    for (std::size_t i = 0; i < sourceOperands; ++i)
        request.sources.push_back(streamName(operands[i]));
    if (outputOption)
        request.output = *outputOption == "-" ? "/dev/stdout" : *outputOption;
    else if (operands.size() == 2)
        request.output = operands[1] == "-" ? "/dev/stdout" : operands[1];
    const bool onTerminal =
        ::isatty(STDERR_FILENO) == 1 && !(request.output == "/dev/stdout" && ::isatty(STDOUT_FILENO) == 1);
    const bool drawBar = request.bar == ProgressBar::Always || (request.bar == ProgressBar::Auto && onTerminal);

    stopOnInterrupts();
    try {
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
            std::fprintf(stderr, "brimsel-cli: %s\n",
                         printed(_("warning: %s"), brimselcli::translated(localeWarning).c_str()).c_str());
        TerminalProgress progress(drawBar);
        options.progress = &progress;
        const lineops::OperationResult result = request.operation(request.sources, request.output, collation, options);
        if (options.explain)
            options.explain("lines: " + std::to_string(result.linesRead) + " read, " +
                            std::to_string(result.linesWritten) + " written");
    } catch (const std::exception& error) {
        // Interrupted: nothing was written. A call the interrupt ended may
        // have failed for it; that is no failure to report.
        if (TerminalProgress::interruption.load(std::memory_order_relaxed) != 0)
            endByInterruption();
        std::fprintf(stderr, "brimsel-cli: %s\n", lineops::withFullStop(brimselcli::translated(error.what())).c_str());
        return 1;
    }
    return 0;
}
