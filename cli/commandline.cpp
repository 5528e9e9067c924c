// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "lineops/files.h"
#include "lineops/resources.h"

#include "messages.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace brimselcli {

namespace {

// The codes of the long options start above every byte, --help's too, so
// that a byte in optopt always means a short option.
constexpr int kFirstLongCode = 256;

enum OptionCode : int {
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

constexpr option kOptions[] = {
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

// The short options, those after which a value follows marked; the ':' in
// front has getopt_long tell a missing value (':') from an unknown option.
constexpr const char* kShortOptions = ":hzo:S:T:r";

[[noreturn]] void refuse(const std::string& why)
{
    throw UsageError(why);
}

// What the command line has said so far.
struct Reading {
    Request request;
    // The output -o named.
    std::optional<std::string> output;
};

// The value of an option that takes one of a few words; none for another.
template <typename Value>
std::optional<Value> wordOf(const char* typed, std::initializer_list<std::pair<const char*, Value>> words)
{
    for (const auto& [word, value] : words) {
        if (std::strcmp(typed, word) == 0)
            return value;
    }
    return std::nullopt;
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

// "-" names standard output where a file is written.
std::string outputName(const std::string& name)
{
    return name == "-" ? "/dev/stdout" : name;
}

// Takes an option that names the files of the work: -o's output,
// --files0-from's list of sources; false for any other option. A second
// one would quietly win over the first.
bool takeFilesOption(int code, const char* value, Reading& reading)
{
    switch (code) {
    case 'o':
    case kOutput:
        if (reading.output)
            refuse(_("more than one output named with -o"));
        reading.output = value;
        return true;
    case kFiles0From:
        if (reading.request.sourcesList)
            refuse(_("--files0-from given more than once"));
        reading.request.sourcesList = value;
        return true;
    default: return false;
    }
}

// Takes an option of how the text is read and written; false for any other.
bool takeTextOption(int code, const char* value, lineops::OperationOptions& options)
{
    switch (code) {
    case kEol: {
        using lineops::LineBreak;
        const auto lineBreak = wordOf<LineBreak>(value, {{"crlf", LineBreak::CrLf}, {"lf", LineBreak::Lf}});
        if (!lineBreak)
            refuse(printed(_("--eol takes lf or crlf, not '%s'"), quoted(value).c_str()));
        options.lineBreak = *lineBreak;
        return true;
    }
    // Under NUL-ended lines --eol is ignored, as line-ending questions
    // are by other filters of NUL-ended lists: scripts that pass both
    // keep working.
    case 'z':
    case kZeroTerminated: options.lineEnd = lineops::LineEnd::Nul; return true;
    case kDecompress: {
        const auto decompress = wordOf<bool>(value, {{"yes", true}, {"no", false}});
        if (!decompress)
            refuse(printed(_("--decompress takes yes or no, not '%s'"), quoted(value).c_str()));
        options.decompress = *decompress;
        return true;
    }
    default: return false;
    }
}

// Takes an option of how the work is done and watched; false for any other.
bool takeWorkOption(int code, const char* value, Request& request)
{
    switch (code) {
    case 'S':
    case kMemory: {
        const auto bytes = lineops::parseMemorySize(value);
        if (!bytes)
            refuse(printed(_("invalid memory size '%s'"), quoted(value).c_str()));
        request.options.memoryBudget = *bytes;
        return true;
    }
    case 'T':
    case kTempDir: request.options.temporaryFolder = value; return true;
    case kParallel: {
        const auto workers = workerCountNamed(value);
        if (!workers)
            refuse(printed(_("invalid number of threads '%s'"), quoted(value).c_str()));
        request.options.workers = *workers;
        return true;
    }
    case kProgress: {
        const auto bar = wordOf<ProgressBar>(
            value, {{"auto", ProgressBar::Auto}, {"always", ProgressBar::Always}, {"never", ProgressBar::Never}});
        if (!bar)
            refuse(printed(_("--progress takes auto, always or never, not '%s'"), quoted(value).c_str()));
        request.bar = *bar;
        return true;
    }
    case kVerbose: request.verbose = true; return true;
    default: return false;
    }
}

// Takes an option of which lines are kept and in what order; false for any
// other. Of two options that set one choice, only the same one may come
// again; whether the command has the choice, the operation judges.
bool takeLinesOption(int code, const char* value, lineops::OperationOptions& options)
{
    switch (code) {
    case kKeepOrder:
    case kByCount: {
        const auto order = code == kKeepOrder ? lineops::LineOrder::FirstOccurrence : lineops::LineOrder::ByCount;
        if (options.ordering.order != lineops::LineOrder::Alphabetical && options.ordering.order != order)
            refuse(_("--keep-order and --by-count exclude each other"));
        options.ordering.order = order;
        return true;
    }
    case kRepeated:
    case kUnique: {
        const auto occurrences = code == kRepeated ? lineops::Occurrences::Repeated : lineops::Occurrences::Unique;
        lineops::Occurrences& chosen = options.selection.occurrences;
        if (chosen != lineops::Occurrences::Any && chosen != occurrences)
            refuse(_("--repeated and --unique exclude each other"));
        chosen = occurrences;
        return true;
    }
    case 'r':
    case kReverse: options.ordering.reverse = true; return true;
    case kCaseSensitive: options.equality = lineops::Equality::ExactBytes; return true;
    case kNatural: options.naturalNumbers = true; return true;
    case kSubtract: options.selection.subtract.push_back(streamName(value)); return true;
    case kCommon: options.selection.common.push_back(streamName(value)); return true;
    default: return false;
    }
}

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
std::string meaningsOf(const std::string& typed)
{
    const std::string prefix = typed.substr(2);
    if (prefix.empty() || prefix.find('=') != std::string::npos)
        return {};
    std::string meanings;
    int count = 0;
    for (const option* o = kOptions; o->name != nullptr; ++o) {
        if (std::string_view(o->name).starts_with(prefix))
            meanings += (count++ == 0 ? "--" : ", --") + std::string(o->name);
    }
    return count > 1 ? meanings : std::string();
}

// Why getopt_long refused the option it just read (`code` ':' for one
// whose value is missing).
std::string refusal(int code, char** argv)
{
    const std::string typed = quoted(optionAsTyped(argv));
    if (code == ':')
        return printed(_("option '%s' needs a value"), typed.c_str());
    if (optopt >= kFirstLongCode)
        return printed(_("option '%s' takes no value"), typed.c_str());
    if (optopt == 0) {
        if (const std::string meanings = meaningsOf(typed); !meanings.empty())
            return printed(_("option '%s' is ambiguous: %s"), typed.c_str(), meanings.c_str());
    }
    return printed(_("unknown option '%s'"), typed.c_str());
}

std::optional<lineops::Operation> operationNamed(const std::string& name)
{
    if (name == "dedupe")
        return lineops::Operation::Deduplicate;
    if (name == "sort")
        return lineops::Operation::SortOnly;
    if (name == "count")
        return lineops::Operation::CountDupes;
    return std::nullopt;
}

// The operands from `first` on: COMMAND [SOURCE [OUTPUT]], with -o COMMAND
// [SOURCE]..., and with --files0-from COMMAND alone.
void readOperands(char** first, char** end, Reading& reading)
{
    Request& request = reading.request;
    if (first == end)
        refuse(_("expected a command"));
    const std::string command = *first;
    const auto operation = operationNamed(command);
    if (!operation)
        refuse(printed(_("unknown command '%s'"), quoted(command).c_str()));
    request.operation = *operation;
    const std::vector<std::string> operands(first + 1, end);
    if (request.sourcesList) {
        // A list read from standard input leaves nothing there for a list
        // of lines, by whichever of its names either is given.
        const auto readsStandardInput = [](const std::vector<std::string>& names) {
            return std::any_of(names.begin(), names.end(), lineops::namesStandardInput);
        };
        const lineops::Selection& lists = request.options.selection;
        const std::string& list = *request.sourcesList;
        if ((list == "-" || lineops::namesStandardInput(list)) &&
            (readsStandardInput(lists.subtract) || readsStandardInput(lists.common)))
            refuse(_("standard input cannot be both the list of sources and a list of lines"));
        if (!operands.empty())
            refuse(printed(_("extra operand '%s': with --files0-from the sources are named in the list"),
                           quoted(operands.front()).c_str()));
    } else if (!reading.output && operands.size() > 2) {
        refuse(printed(_("extra operand '%s'"), quoted(operands[2]).c_str()));
    }
    const std::size_t sourceOperands = reading.output ? operands.size() : std::min<std::size_t>(operands.size(), 1);
    for (std::size_t i = 0; i < sourceOperands; ++i)
        request.sources.push_back(streamName(operands[i]));
    if (reading.output)
        request.output = outputName(*reading.output);
    else if (operands.size() == 2)
        request.output = outputName(operands[1]);
}

} // namespace

Request readCommandLine(int argc, char** argv)
{
    Reading reading;
    lineops::OperationOptions& options = reading.request.options;
    options.streamSources = true;
    // Lines end in LF, as every Linux line tool writes them.
    options.lineBreak = lineops::LineBreak::Lf;
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
        if (code == 'h' || code == kHelp || code == kVersion) {
            reading.request.asked = code == kVersion ? Request::Asked::Version : Request::Asked::Help;
            return reading.request;
        }
        const bool taken =
            code != ':' && (takeFilesOption(code, optarg, reading) || takeTextOption(code, optarg, options) ||
                            takeWorkOption(code, optarg, reading.request) || takeLinesOption(code, optarg, options));
        if (!taken)
            refuse(refusal(code, argv));
    }
    readOperands(argv + optind, argv + argc, reading);
    return reading.request;
}

} // namespace brimselcli
