// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage.h"

#include "messages.h"

#include <brimsel/versionnotice.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brimselcli {

namespace {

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
                                  "                   core the process may use, or for every 4 MiB of the\n"
                                  "                   sources where that is fewer); the output is the same\n"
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

// N_ only marks the text for the catalogue, because gettext cannot run in a constant initialiser;
// usageError looks it up with _ when it prints it. The text brings its own line break, so the
// format that prints it adds none, and a translation has to end in one too.
constexpr const char* kTryHelp = N_("Try 'brimsel-cli --help' for more information.\n");

// The exit status once a text went to standard output: 0 only when all of
// it reached it.
int finishStandardOutput()
{
    // Output to a file or a pipe is buffered, so fputs and printf can succeed while the write
    // behind them has yet to happen; the flush forces it and shows its failure. The help text may
    // be larger than the buffer, in which case parts of it are written earlier. A failure there
    // leaves the stream's error flag set even if the last flush succeeds, and so ferror is asked
    // as well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // The message has to take the other stream, as standard output is the one that failed.
        // With a full disk it reads "brimsel-cli: cannot write to standard output: No space left
        // on device", the reason in the user's language because main has set the locale. The
        // string that printed returns lives until fprintf is done, so its c_str() stays valid for
        // the call.
        std::fprintf(stderr, "brimsel-cli: %s\n",
                     printed(_("cannot write to standard output: %s"), std::strerror(errno)).c_str());
        // The same status as a failed operation; 2 is kept for wrong usage. main returns it
        // unchanged, so a script that saves the help text to a full disk sees the failure.
        return 1;
    }
    // Reached only when the flush succeeded and no earlier write had failed, so the system has
    // accepted the whole text.
    return 0;
}

} // namespace

// main returns this result as the exit status and never gets to runRequest, so no source is
// opened, no output is created and no interrupt handler is installed for a call that asks for
// help.
int showHelp()
{
    // fputs and not printf, since the text holds a bare percent sign: in "N% for N percent" printf
    // would take "% f" as a conversion and read a number that was never passed. The text is one
    // catalogue entry, looked up by its full English wording, so changing even one letter of
    // kUsage shows the English text until the catalogues are brought in line.
    std::fputs(_(kUsage), stdout);
    // Kept apart from kUsage, so that the address comes from the build and a change of it leaves
    // the long translated text alone. This one is a printf format, so its translation has to keep
    // exactly one %s.
    std::printf(_("\nReport bugs at <%s>.\n"), BRIMSEL_HOMEPAGE);
    // The results of the two calls above are not looked at, because a failed write stays recorded
    // in the stream until it is asked for here.
    return finishStandardOutput();
}

// Nothing here goes through the catalogue, so the version reads the same in every language and
// scripts can rely on its first line.
int showVersion()
{
    // The notice is passed as an argument and not as part of the format, so a percent sign in it
    // is printed as it stands. No line break follows it, so it has to bring its own.
    std::printf("brimsel-cli %s\n%s", BRIMSEL_VERSION, brimsel::kVersionNotice);
    // As with the help text, "brimsel-cli --version > /dev/full" ends with 1 and not with 0.
    return finishStandardOutput();
}

// Called from main for a command line that cannot be read, and from runRequest for options that do
// not fit the operation. The reason is printed as given, so the caller translates it first, as
// runRequest does with translated, and leaves off the line break. The function only reports: the
// caller has to return the status for the program to end.
int usageError(const std::string& why)
{
    // For --by-count with dedupe this gives "brimsel-cli: --by-count applies to count" and the
    // hint on the line below. The reason may repeat what the user typed, so it is an argument and
    // never the format. Standard error is not buffered by default, so no flush is needed.
    std::fprintf(stderr, "brimsel-cli: %s\n%s", why.c_str(), _(kTryHelp));
    // Returned whether or not the message could be written, so that a script can tell wrong usage
    // from work that failed with 1.
    return 2;
}

} // namespace brimselcli
