// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-cli run as a child process: what it writes, prints and exits with.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using brimseltest::readFile;
using brimseltest::writeFile;

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` in `folder` with only the given environment, its standard
// output and error caught in files.
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  std::vector<std::string> environment, const std::string& folder,
                  const std::string& standardOutput = {})
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const brimseltest::TempFolder captures;
    const std::string outName = standardOutput.empty() ? captures.file("stdout") : standardOutput;
    const std::string errName = captures.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    CliRun run;
    if (spawned != 0) {
        run.err = "posix_spawn failed: " + std::to_string(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = standardOutput.empty() ? readFile(outName) : "";
    run.err = readFile(errName);
    return run;
}

// brimsel-cli in `folder`, under LC_ALL=C.UTF-8 unless told otherwise.
CliRun runCli(const brimseltest::TempFolder& folder, const std::vector<std::string>& arguments,
              std::vector<std::string> environment = {"LC_ALL=C.UTF-8"})
{
    environment.push_back("PATH=/usr/bin:/bin");
    return runProgram(BRIMSEL_CLI_PROGRAM, arguments, std::move(environment), folder.path());
}

// Starts brimsel-cli in `folder` under LC_ALL=C.UTF-8 without waiting for
// it, its standard error in `errName` when one is given.
pid_t startCli(const brimseltest::TempFolder& folder, const std::vector<std::string>& arguments,
               const std::string& errName = {})
{
    std::vector<std::string> argv{BRIMSEL_CLI_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::string locale = "LC_ALL=C.UTF-8";
    char* envp[] = {locale.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    if (!errName.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { writeFile(m_folder.file("source.txt"), "b\r\nApple\na\rapple\r\nAPPLE"); }

    brimseltest::TempFolder m_folder;
};

TEST_F(CliTest, EachCommandWritesItsOutputSilently)
{
    const struct {
        const char* command;
        const char* output;
    } cases[] = {
        {"dedupe", "a\nApple\nb\n"},
        {"sort", "a\nAPPLE\napple\nApple\nb\n"},
        {"count", "a: 1\nApple: 3\nb: 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CliRun run = runCli(m_folder, {c.command, "source.txt", "out.txt"});
        EXPECT_EQ(0, run.exitCode);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(c.output, readFile(m_folder.file("out.txt")));
    }
}

TEST_F(CliTest, SourceAndOutputMayBeOneFile)
{
    const CliRun run = runCli(m_folder, {"count", "source.txt", m_folder.file("source.txt")});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("a: 1\nApple: 3\nb: 1\n", readFile(m_folder.file("source.txt")));
    EXPECT_EQ(std::set<std::string>{"source.txt"}, brimseltest::entriesOf(m_folder.path()));
}

// The names as typed, as other shell tools name them, not made absolute.
TEST_F(CliTest, AFailurePrintsItsMessageAfterTheProgramNameWithAFullStopAndExitsWithOne)
{
    writeFile(m_folder.file("out.txt"), "former\n");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"dedupe", "missing.txt", "out.txt"}, "Cannot open file \"missing.txt\". No such file or directory.\n"},
        {{"count", "sub/../missing.txt", "out.txt"},
         "Cannot open file \"sub/../missing.txt\". No such file or directory.\n"},
        {{"count", m_folder.file("missing.txt"), "out.txt"},
         "Cannot open file \"" + m_folder.file("missing.txt") + "\". No such file or directory.\n"},
        {{"sort", "source.txt", "nofolder/out.txt"},
         "Cannot create file \"nofolder/out.txt\". No such file or directory.\n"},
        {{"sort", "source.txt", "."}, "Cannot create file \".\". Is a directory.\n"},
        {{"dedupe", "source.txt", ""}, "Cannot create file \"\". No such file or directory.\n"},
        {{"count", "source.txt", "nofolder/out.txt"}, "Invalid filename.\n"},
        {{"count", "source.txt", "."}, "File access denied.\n"},
        {{"count", "source.txt", ""}, "I/O error 105.\n"},
        {{"sort", ".", "out.txt"}, "Cannot open file \".\". Is a directory.\n"},
        // A name that would drive the terminal and forge a line of its own.
        {{"dedupe", "no\x1B[31mRED\x1B[0m\nfake line", "-"},
         "Cannot open file \"'no'$'\\033''[31mRED'$'\\033''[0m'$'\\n''fake line'\". No such file or directory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " " + c.arguments[2]);
        const CliRun run = runCli(m_folder, c.arguments);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("brimsel-cli: " + c.message, run.err);
    }
    EXPECT_EQ("former\n", readFile(m_folder.file("out.txt")));
    EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(m_folder.path()));
}

TEST_F(CliTest, WrongUsageSaysWhatIsWrongInOneLineAndExitsWithTwo)
{
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{}, "expected a command"},
        {{"dedupe", "source.txt", "out.txt", "extra.txt"}, "extra operand 'extra.txt'"},
        {{"shuffle", "source.txt", "out.txt"}, "unknown command 'shuffle'"},
        {{"shuffle\x1B[2J"}, "unknown command ''shuffle'$'\\033''[2J''"},
        {{"-o", "a", "--output=b", "dedupe"}, "more than one output named with -o"},
        {{"--files0-from=a", "--files0-from=b", "dedupe"}, "--files0-from given more than once"},
        {{"--files0-from=list", "dedupe", "source.txt"},
         "extra operand 'source.txt': with --files0-from the sources are named in the list"},
        {{"--progress=yes", "dedupe"}, "--progress takes auto, always or never, not 'yes'"},
        {{"--files0-from=-", "--subtract=-", "dedupe"},
         "standard input cannot be both the list of sources and a list of lines"},
        {{"--files0-from=/dev/stdin", "--common=/dev/fd/0", "count"},
         "standard input cannot be both the list of sources and a list of lines"},
        {{"--subtract=/proc/self/fd/0", "--files0-from=-", "sort"},
         "standard input cannot be both the list of sources and a list of lines"},
        {{"-S", "lots", "dedupe"}, "invalid memory size 'lots'"},
        {{"DEDUPE", "source.txt", "out.txt"}, "unknown command 'DEDUPE'"},
        {{"--frobnicate=3", "dedupe", "source.txt", "out.txt"}, "unknown option '--frobnicate'"},
        // A short option by its own character, wherever it stands in its
        // cluster and whatever follows, -h included.
        {{"-xy", "source.txt", "out.txt"}, "unknown option '-x'"},
        {{"dedupe", "-w.txt", "-"}, "unknown option '-w'"},
        {{"dedupe", "-xh", "source.txt", "out.txt"}, "unknown option '-x'"},
        {{"dedupe", "-\xC3\xA9", "source.txt", "out.txt"}, "unknown option '-\xC3\xA9'"},
        {{"--help=x"}, "option '--help' takes no value"},
        {{"--keep-order=yes", "dedupe", "source.txt", "out.txt"}, "option '--keep-order' takes no value"},
        {{"--ver", "dedupe", "source.txt", "out.txt"}, "option '--ver' is ambiguous: --version, --verbose"},
        {{"dedupe", "source.txt", "out.txt", "--temp-dir"}, "option '--temp-dir' needs a value"},
        {{"dedupe", "source.txt", "out.txt", "--mem"}, "option '--mem' needs a value"},
        {{"--eol=cr", "dedupe", "source.txt", "out.txt"}, "--eol takes lf or crlf, not 'cr'"},
        {{"--memory", "lots", "dedupe", "source.txt", "out.txt"}, "invalid memory size 'lots'"},
        {{"--memory=0%", "dedupe", "source.txt", "out.txt"}, "invalid memory size '0%'"},
        {{"--memory=101%", "dedupe", "source.txt", "out.txt"}, "invalid memory size '101%'"},
        {{"--memory=2.5%", "dedupe", "source.txt", "out.txt"}, "invalid memory size '2.5%'"},
        {{"--memory=%", "dedupe", "source.txt", "out.txt"}, "invalid memory size '%'"},
        // 2^24 TiB is 2^64 bytes, one beyond what the size can hold.
        {{"--memory=16777216T", "dedupe", "source.txt", "out.txt"}, "invalid memory size '16777216T'"},
        {{"--parallel=0", "dedupe", "source.txt", "out.txt"}, "invalid number of threads '0'"},
        {{"--parallel=-2", "dedupe", "source.txt", "out.txt"}, "invalid number of threads '-2'"},
        {{"--parallel=2x", "dedupe", "source.txt", "out.txt"}, "invalid number of threads '2x'"},
        {{"--parallel=", "dedupe", "source.txt", "out.txt"}, "invalid number of threads ''"},
        {{"--parallel=99999999999", "dedupe", "source.txt", "out.txt"}, "invalid number of threads '99999999999'"},
        // Orders a command does not have.
        {{"--keep-order", "sort", "source.txt", "out.txt"}, "--keep-order applies to dedupe and count"},
        {{"dedupe", "--by-count", "source.txt", "out.txt"}, "--by-count applies to count"},
        {{"--keep-order", "--reverse", "count", "source.txt", "out.txt"}, "--keep-order cannot be reversed"},
        {{"--keep-order", "--by-count", "count", "source.txt", "out.txt"},
         "--keep-order and --by-count exclude each other"},
        // Choices of lines a command does not have.
        {{"--repeated", "sort", "source.txt", "out.txt"}, "--repeated applies to dedupe and count"},
        {{"sort", "--unique", "source.txt", "out.txt"}, "--unique applies to dedupe and count"},
        {{"--repeated", "--unique", "dedupe", "source.txt", "out.txt"}, "--repeated and --unique exclude each other"},
        // The operation refuses them before any file is opened: the list of
        // sources, a missing source, the output.
        {{"--files0-from=gone", "--keep-order", "sort"}, "--keep-order applies to dedupe and count"},
        {{"--by-count", "-r", "sort", "missing.txt", "nofolder/out.txt"}, "--by-count applies to count"},
        {{"-o", "out.txt", "--unique", "--reverse", "sort", "missing.txt", "source.txt"},
         "--unique applies to dedupe and count"},
        {{"dedupe", "source.txt", "out.txt", "--subtract"}, "option '--subtract' needs a value"},
        {{"--common", "dedupe", "source.txt", "out.txt"}, "unknown command 'source.txt'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CliRun run = runCli(m_folder, c.arguments);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("brimsel-cli: " + c.reason + "\nTry 'brimsel-cli --help' for more information.\n", run.err);
    }
    EXPECT_EQ(std::set<std::string>{"source.txt"}, brimseltest::entriesOf(m_folder.path()));
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const CliRun help = runCli(m_folder, {option, "dedupe"});
        EXPECT_EQ(0, help.exitCode);
        EXPECT_EQ("", help.err);
        EXPECT_EQ(0u, help.out.find("Usage: brimsel-cli")) << help.out;
        for (const char* word : {"dedupe", "sort", "count", "SOURCE", "OUTPUT", "--help", "--version"})
            EXPECT_NE(std::string::npos, help.out.find(word)) << word;
    }

    const CliRun version = runCli(m_folder, {"--version"});
    EXPECT_EQ(0, version.exitCode);
    EXPECT_EQ("", version.err);
    // The GNU form: name and version, copyright, licence, no warranty.
    EXPECT_EQ(0U, version.out.find("brimsel-cli " BRIMSEL_VERSION "\nCopyright (C) 2026 the Brimsel developers\n"));
    for (const char* line : {"\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n",
                             "\nThere is NO WARRANTY, to the extent permitted by law.\n"})
        EXPECT_NE(std::string::npos, version.out.find(line)) << line;
}

TEST_F(CliTest, AFailedWriteOfHelpOrVersionIsNoSuccess)
{
    // As other command-line tools do, an output that cannot be written
    // (here a full device) makes the run fail, with a word on standard error.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const CliRun run = runProgram(BRIMSEL_CLI_PROGRAM, {option}, {"LC_ALL=C.UTF-8"}, m_folder.path(), "/dev/full");
        EXPECT_NE(0, run.exitCode);
        EXPECT_NE("", run.err);
    }
}

TEST_F(CliTest, TheLocaleOfTheEnvironmentOrders)
{
    // C.UTF-8 orders by code points: ö after every ASCII letter; bytes that
    // are no UTF-8 keep their identity.
    writeFile(m_folder.file("source.txt"), "zebra\n\xC3\xB6l\nOrange\nx\xFF\nX\xFF\n");
    CliRun run = runCli(m_folder, {"count", "source.txt", "out.txt"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("Orange: 1\nx\xFF: 2\nzebra: 1\n\xC3\xB6l: 1\n", readFile(m_folder.file("out.txt")));

    // A collation locale of C under a language's characters orders as C;
    // the characters still decide what a byte is.
    run = runCli(m_folder, {"count", "source.txt", "out.txt"}, {"LANG=C.UTF-8", "LC_COLLATE=C"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("Orange: 1\nx\xFF: 2\nzebra: 1\n\xC3\xB6l: 1\n", readFile(m_folder.file("out.txt")));
}

// Locales made for the test alone, in a folder of its own (LOCPATH), so
// nothing depends on the locales the machine happens to have.
class CliLocaleTest : public CliTest {
protected:
    bool makeLocale(const std::string& source, const std::string& charmap, const std::string& name)
    {
        const CliRun run = runProgram("/usr/bin/localedef", {"-i", source, "-f", charmap, m_locales.file(name)},
                                      {"PATH=/usr/bin:/bin"}, m_locales.path());
        return run.exitCode == 0 || run.exitCode == 1;
    }

    brimseltest::TempFolder m_locales;
};

TEST_F(CliLocaleTest, TheCollationAndCharsetComeFromTheEnvironment)
{
    if (!makeLocale("sv_SE", "UTF-8", "sv_SE.UTF-8") || !makeLocale("de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"))
        GTEST_SKIP() << "localedef cannot make the test's locales (is the locales package installed?)";
    const std::string locpath = "LOCPATH=" + m_locales.path();

    writeFile(m_folder.file("source.txt"), "zebra\n\xC3\xB6l\nOrange\n");
    CliRun run = runCli(m_folder, {"sort", "source.txt", "out.txt"}, {locpath, "LC_ALL=sv_SE.UTF-8"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("Orange\nzebra\n\xC3\xB6l\n", readFile(m_folder.file("out.txt")));

    // LC_COLLATE decides the order even when LANG says otherwise.
    run = runCli(m_folder, {"sort", "source.txt", "out.txt"}, {locpath, "LANG=C.UTF-8", "LC_COLLATE=sv_SE.UTF-8"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("Orange\nzebra\n\xC3\xB6l\n", readFile(m_folder.file("out.txt")));

    writeFile(m_folder.file("source.txt"), "\xE4pfel\nBirne\n\xC4PFEL\n");
    run = runCli(m_folder, {"count", "source.txt", "out.txt"}, {locpath, "LC_ALL=de_DE.ISO-8859-1"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("\xE4pfel: 2\nBirne: 1\n", readFile(m_folder.file("out.txt")));
}

TEST_F(CliLocaleTest, UnderGermanTheProgramAndTheSystemSpeakGerman)
{
    if (!makeLocale("de_DE", "UTF-8", "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot make the test's locales (is the locales package installed?)";
    const std::vector<std::string> german = {"LOCPATH=" + m_locales.path(), "LC_ALL=de_DE.UTF-8"};

    // The library's message in its German shape, the name as typed, the
    // system's reason as strerror gives it in German.
    CliRun run = runCli(m_folder, {"dedupe", "missing.txt"}, german);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(0U, run.err.find("brimsel-cli: Datei \"missing.txt\" kann nicht ge\xC3\xB6\x66\x66net werden. "))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Datei oder Verzeichnis nicht gefunden.\n")) << run.err;

    // A message of several sentences, each in German.
    run = runCli(m_folder, {"count", "source.txt", "/dev/full"}, german);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(0U, run.err.find("brimsel-cli: Datentr\xC3\xA4ger voll. In die Datei \"/dev/full\" kann nicht "
                               "geschrieben werden. "))
        << run.err;

    run = runCli(m_folder, {"shuffle"}, german);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("brimsel-cli: unbekannter Befehl \xE2\x80\x9Eshuffle\xE2\x80\x9C\n"
              "\xE2\x80\x9E"
              "brimsel-cli --help\xE2\x80\x9C gibt weitere Informationen.\n",
              run.err);

    // An option the command does not have, as the operation words it.
    run = runCli(m_folder, {"--keep-order", "sort", "source.txt"}, german);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ(0U, run.err.find("brimsel-cli: --keep-order gilt f\xC3\xBCr dedupe und count\n")) << run.err;

    run = runCli(m_folder, {"--help"}, german);
    EXPECT_EQ(0U, run.out.find("Aufruf: brimsel-cli")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\nFehler melden unter <")) << run.out;

    // Under C the texts stay as written.
    run = runCli(m_folder, {"shuffle"});
    EXPECT_EQ(0U, run.err.find("brimsel-cli: unknown command 'shuffle'\n")) << run.err;
}

} // namespace

namespace {

// Ctrl+C while the output is being written: the operation stops, the old
// output stays, and no temporary file is left behind.
TEST(CliInterruptTest, AnInterruptWhileWritingLosesNothing)
{
    const brimseltest::TempFolder folder;
    std::string source;
    for (int i = 0; i < 3000000; ++i)
        source += "line " + std::to_string(i) + "\n";
    writeFile(folder.file("source.txt"), source);
    writeFile(folder.file("out.txt"), "old output\r\n");

    const pid_t pid = startCli(folder, {"sort", "source.txt", "out.txt"});
    ASSERT_GT(pid, 0);

    // A file the child holds open in the folder, other than its source, shows
    // that writing has begun: the new output, without a name ("#inode
    // (deleted)") or as a named temporary.
    const auto writingBegun = [&] {
        std::error_code ignored;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
            if (target.starts_with(folder.path() + "/") && target != folder.file("source.txt"))
                return true;
        }
        return false;
    };
    bool writing = false;
    int status = 0;
    while (!writing && ::waitpid(pid, &status, WNOHANG) == 0)
        writing = writingBegun();
    if (writing)
        ::kill(pid, SIGINT);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
    if (WIFSIGNALED(status)) {
        // Ended by the interrupt itself once it had cleaned up.
        EXPECT_EQ(SIGINT, WTERMSIG(status));
        EXPECT_EQ("old output\r\n", readFile(folder.file("out.txt")));
    } else {
        // Writing ended before the interrupt arrived: then the output is whole.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(source.size(), readFile(folder.file("out.txt")).size());
    }
    EXPECT_EQ(source, readFile(folder.file("source.txt")));
}

} // namespace

namespace {

// A FIFO nobody reads as the output blocks in its open; the first SIGTERM or
// Ctrl+C still ends the program, quietly, by that signal.
TEST(CliInterruptTest, AnInterruptEndsTheWaitForAFifoWithNoReader)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const brimseltest::TempFolder folder;
        writeFile(folder.file("source.txt"), "b\na\n");
        ASSERT_EQ(0, ::mkfifo(folder.file("fifo").c_str(), 0600));
        const std::string errName = folder.file("stderr");

        const pid_t pid = startCli(folder, {"sort", "source.txt", "fifo"}, errName);
        ASSERT_GT(pid, 0);

        // Blocked in the open once it sleeps in the kernel with the FIFO named.
        const auto blocked = [&] {
            std::string state;
            try {
                state = readFile("/proc/" + std::to_string(pid) + "/stat");
            } catch (const std::exception&) {
                return false;
            }
            const auto close = state.rfind(')');
            return close != std::string::npos && state.compare(close + 2, 1, "S") == 0 &&
                   readFile("/proc/" + std::to_string(pid) + "/syscall").starts_with("257 ");
        };
        int status = 0;
        for (int tries = 0; tries < 2000 && !blocked() && ::waitpid(pid, &status, WNOHANG) == 0; ++tries)
            ::usleep(5000);
        ASSERT_TRUE(blocked()) << "the program never waited in the open";
        ::kill(pid, signal);
        int ended = 0;
        for (int tries = 0; tries < 1000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++tries)
            ::usleep(10000);
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the first signal did not end the program";
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(signal, WTERMSIG(status));
        EXPECT_EQ("", readFile(errName));
        struct stat info {};
        ASSERT_EQ(0, ::lstat(folder.file("fifo").c_str(), &info));
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

} // namespace

namespace {

using namespace std::string_literals;

// The forms a shell user reaches for, each run by bash in a fresh folder that
// holds source.txt, with $B the program: its standard input, and what the
// script prints, writes to standard error and exits with.
struct ShellCase {
    const char* what;
    const char* script;
    std::string input;
    int status;
    std::string out;
    std::string err;
};

const ShellCase kShellCases[] = {
    {"- in and out", "$B dedupe - -", "b\nA\na\n", 0, "A\nb\n", ""},
    {"- in, a file out", "$B sort - out.txt && cat out.txt", "b\na\n", 0, "a\nb\n", ""},
    {"a file in, - out", "$B --eol=lf count source.txt -", "", 0, "apple: 2\npear: 1\n", ""},
    {"a FIFO in", "mkfifo f; printf 'y\\nx\\n' > f & $B --eol=lf sort f -", "", 0, "x\ny\n", ""},
    {"process substitution in", "$B --eol=lf count <(printf 'a\\nA\\nb\\n') -", "", 0, "a: 2\nb: 1\n", ""},
    {"/dev/null in", "$B dedupe /dev/null - | wc -c", "", 0, "0\n", ""},
    {"--eol=lf dedupe", "$B --eol=lf dedupe - -", "b\r\nB\na\n", 0, "a\nb\n", ""},
    {"--eol=lf sort", "$B sort --eol=lf - -", "b\r\nB\na\n", 0, "a\nB\nb\n", ""},
    {"--eol=crlf count", "$B --eol=crlf count - -", "b\nB\n", 0, "b: 2\r\n", ""},
    {"options after the operands", "$B dedupe - - --eol lf", "b\na\n", 0, "a\nb\n", ""},
    {"-- before a name starting with -", "printf 'q\\n' > -n.txt; $B --eol=lf dedupe -- -n.txt -", "", 0, "q\n", ""},
    {"appending to /dev/stdout", "echo old > f.txt; $B --eol=lf dedupe - /dev/stdout >> f.txt; cat f.txt", "z\n", 0,
     "old\nz\n", ""},
    {"/dev/stderr out", "$B --eol=lf dedupe - /dev/stderr 2>&1", "e\n", 0, "e\n", ""},
    {"a closed pipe", "seq 1 200000 | $B --eol=lf sort - - | head -n 1; echo \"${PIPESTATUS[1]}\"", "", 0, "1\n141\n",
     ""},
    {"lines of a list subtracted", "printf 'A\\nz\\n' > old.txt; $B --eol=lf --subtract old.txt dedupe - -",
     "b\na\nZ\n", 0, "b\n", ""},
    {"lines of a list from standard input kept", "$B --eol=lf --common=- count source.txt -", "PEAR\nfig\n", 0,
     "pear: 1\n", ""},
    {"standard input named as a list and a source", "$B --subtract=- dedupe - -", "a\nb\n", 1, "",
     "brimsel-cli: Standard input is named more than once among the sources and lists; it can be read only once.\n"},
    {"case-sensitive, in source order, beyond memory",
     "printf 'a\\nB\\n' > old.txt; $B --eol=lf --memory=1 --temp-dir=. --case-sensitive --keep-order --subtract=old.txt "
     "--repeated dedupe - -; ls",
     "b\nA\na\nB\nA\nb\nb\n", 0, "b\nA\nold.txt\nsource.txt\n", ""},
    {"a list from a pipe beyond memory",
     "$B --eol=lf --memory=1 --temp-dir=. --by-count --common=<(printf 'a\\nc\\n') count - -; ls", "c\na\nb\na\n", 0,
     "a: 2\nc: 1\nsource.txt\n", ""},
    {"--unique count", "$B --eol=lf --unique count - -", "x\ny\nX\nw\n", 0, "w: 1\ny: 1\n", ""},
    {"a missing list", "$B dedupe --subtract=gone.txt source.txt out.txt; ls", "", 0, "source.txt\n",
     "brimsel-cli: Cannot open file \"gone.txt\". No such file or directory.\n"},
    {"a missing source", "$B dedupe missing.txt -", "", 1, "",
     "brimsel-cli: Cannot open file \"missing.txt\". No such file or directory.\n"},
    // A descriptor the caller did not open: nothing may go into a file of
    // the program's own that took its number (the UTF-8 copy of a UTF-16
    // source, a run), nor anywhere else.
    {"a UTF-16 source into a descriptor not open",
     "printf '\\xff\\xfea\\0\\n\\0' > u.txt; $B sort u.txt /dev/fd/4 4>&-; echo $?; ls", "", 0,
     "1\nsource.txt\nu.txt\n", "brimsel-cli: Cannot create file \"/dev/fd/4\". Bad file descriptor.\n"},
    {"runs into a descriptor not open",
     "seq 3000 > s.txt; $B --memory=1 --temp-dir=. dedupe s.txt /proc/self/fd/3 3>&-", "", 1, "",
     "brimsel-cli: Cannot create file \"/proc/self/fd/3\". Bad file descriptor.\n"},
    {"a closed standard output", "$B --memory=1 --temp-dir=. dedupe source.txt - 2>&1 >&- | cat; ls", "", 0,
     "brimsel-cli: Cannot create file \"/dev/stdout\". Bad file descriptor.\nsource.txt\n", ""},
    {"a source descriptor not open", "$B dedupe /dev/fd/7 - 7<&-", "", 1, "",
     "brimsel-cli: Cannot open file \"/dev/fd/7\". Bad file descriptor.\n"},
    // A line that never ends still hears Ctrl+C and a termination request
    // (a second one, five seconds later, would end it by force: 137).
    {"SIGINT during an endless line",
     "timeout --preserve-status -k 5 -s INT 0.5 $B --memory=64M count /dev/zero out.txt; echo $?; ls", "", 0,
     "130\nsource.txt\n", ""},
    {"SIGTERM during an endless line in first-occurrence order",
     "timeout --preserve-status -k 5 -s TERM 0.5 $B --keep-order dedupe /dev/zero out.txt; echo $?; ls", "", 0,
     "143\nsource.txt\n", ""},
    // A locale that is installed but cannot be loaded would quietly give
    // another order: the program stops before it reads. One that is not
    // installed gives C, with a word.
    {"a locale installed that cannot be loaded",
     "mkdir -p loc/xx_XX.UTF-8; LOCPATH=$PWD/loc LC_ALL=xx_XX.UTF-8 $B sort source.txt out.txt; echo $?; ls", "", 0,
     "1\nloc\nsource.txt\n", "brimsel-cli: Cannot load the locale \"xx_XX.UTF-8\", although it is installed.\n"},
    {"a locale not installed", "LOCPATH=$PWD LC_ALL=yy_YY.UTF-8 $B --eol=lf sort - -", "b\n\xc3\xa4\na\nB\n", 0,
     "a\nB\nb\n\xc3\xa4\n",
     "brimsel-cli: warning: the locale \"yy_YY.UTF-8\" is not installed; the C locale is used instead\n"},
    // Options a command does not have are wrong usage before the locale is
    // looked at.
    {"an order a command lacks under a locale not installed",
     "LOCPATH=$PWD LC_ALL=yy_YY.UTF-8 $B --keep-order --reverse count source.txt", "", 2, "",
     "brimsel-cli: --keep-order cannot be reversed\nTry 'brimsel-cli --help' for more information.\n"},
    // Why the disk is used: the way chosen, and its reason.
    {"--verbose in memory", "$B --verbose dedupe source.txt out.txt 2>&1 | grep -o 'way: [a-z ]*'", "", 0,
     "way: in memory\n", ""},
    // And what came of it, as the operation counted it.
    {"--verbose tells the lines read and written", "$B --verbose --memory=16K dedupe - - 2>&1 >/dev/null | grep lines:",
     "b\na\nB\nc", 0, "brimsel-cli: lines: 4 read, 3 written\n", ""},
    // --memory in TiB, and as a share of what the process may use: half of
    // the default budget, give or take what the system frees or takes
    // between the two runs.
    {"--memory in TiB",
     "$B --verbose --memory 1T --eol=lf dedupe source.txt out.txt 2>&1 | grep -o 'cut to what the process may use'; "
     "cat out.txt",
     "", 0, "cut to what the process may use\napple\npear\n", ""},
    // A budget past the machine's memory is cut to what the process may use,
    // instead of buffers sized for memory that is not there failing a pipe.
    {"--memory beyond the machine from a pipe", "seq 300000 | $B --parallel=2 --memory=1T --eol=lf dedupe - - | wc -l",
     "", 0, "300000\n", ""},
    {"--memory as a percentage",
     "budget() { grep -o 'budget [0-9]*' | cut -c8-; }; all=$($B --verbose dedupe source.txt out.txt 2>&1 | budget); "
     "half=$($B --verbose --memory=50% --eol=lf dedupe source.txt out.txt 2>&1 | budget); "
     "(( 10 * half >= 4 * all && 10 * half <= 6 * all )) && echo about half; cat out.txt",
     "", 0, "about half\napple\npear\n", ""},
    {"--verbose through runs", "seq 3000 | $B --verbose --memory=16K sort - out.txt 2>&1 | grep -o 'way: [a-z ]*'", "",
     0, "way: runs on disk in \n", ""},
    // Any number of threads gives the same bytes, in every way through a
    // source: in memory, first occurrences, runs on disk.
    {"--parallel in every way",
     "seq 300000 | sed 's/7/x/; s/3/X/' > p.txt; for way in '' --keep-order --memory=1M; do "
     "for n in 1 2 3 7; do $B --parallel=$n $way count p.txt c$n.txt; done; "
     "cmp c1.txt c2.txt && cmp c1.txt c3.txt && cmp c1.txt c7.txt && echo same; done; "
     "$B --parallel=1 --verbose dedupe p.txt c1.txt 2>&1 | grep -o '1 worker,'",
     "", 0, "same\nsame\nsame\n1 worker,\n", ""},
    // First occurrences that outgrow their memory go on to buckets on
    // disk, without reading the source again.
    {"--keep-order beyond the budget",
     "seq 400000 | sed 's/^.\\(.*\\)/\\1/' > k.txt; $B --verbose --memory=4M --keep-order --eol=lf dedupe k.txt k2.txt "
     "2>&1 | grep -o 'way: [a-z ]*'; awk '!seen[$0]++' k.txt | cmp - k2.txt && echo same; ls",
     "", 0, "way: first occurrences read in blocks\nsame\nk.txt\nk2.txt\nsource.txt\n", ""},
    // Several sources with -o, each keeping its own lines; every source is
    // opened before the output is touched.
    {"-o with several sources",
     "printf 'b\\nA' > one; printf 'a\\n' > two; $B --eol=lf -o out.txt sort one two && cat out.txt", "", 0,
     "a\nA\nb\n", ""},
    {"-o with - among the sources", "$B --eol=lf -o - dedupe source.txt -", "Pear\nz", 0, "apple\npear\nz\n", ""},
    {"-o without a source reads standard input", "$B --eol=lf --output=- count", "b\nB\na\n", 0, "a: 1\nb: 2\n", ""},
    {"-o with a missing source",
     "echo old > out.txt; $B -o out.txt dedupe source.txt missing.txt; echo $?; cat out.txt", "", 0, "1\nold\n",
     "brimsel-cli: Cannot open file \"missing.txt\". No such file or directory.\n"},
    {"three operands without -o", "$B dedupe source.txt source.txt out.txt; echo $?; ls", "", 0, "2\nsource.txt\n",
     "brimsel-cli: extra operand 'out.txt'\nTry 'brimsel-cli --help' for more information.\n"},
    {"--keep-order over several sources",
     "printf 'b\\nPEAR\\n' > one; $B --eol=lf --keep-order -o - dedupe one source.txt", "", 0, "b\nPEAR\napple\n", ""},
    // Compressed sources are told by their first bytes, from a pipe too.
    {"a gzip source from a pipe", "gzip -c source.txt | $B --eol=lf dedupe - -", "", 0, "apple\npear\n", ""},
    {"gzip and plain sources together", "gzip -c source.txt > s.gz; $B --eol=lf -o - count s.gz source.txt", "", 0,
     "apple: 4\npear: 2\n", ""},
    {"--decompress=no", "printf '\\x1f\\x8b' > m.txt; $B --eol=lf --decompress=no dedupe m.txt - | od -An -tx1", "", 0,
     " 1f 8b 0a\n", ""},
    {"a gzip source cut short",
     "gzip -c source.txt | head -c 20 > s.gz; echo old > out.txt; $B dedupe s.gz out.txt; echo $?; cat out.txt", "", 0,
     "1\nold\n", "brimsel-cli: Cannot open file \"s.gz\". The gzip data is cut short.\n"},
    {"SIGTERM while a stream is read",
     "$B sort - out.txt < <(sleep 3) & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid; echo $?; ls", "", 0,
     "143\nsource.txt\n", ""},
};

// What GNU users type: the filter forms, lists of sources, the short
// options of sort, names quoted, and interrupts that end a loop.
const ShellCase kGnuCases[] = {
    {"no operand: standard input to standard output", "$B dedupe", "b\nA\na\n", 0, "A\nb\n", ""},
    {"one operand: a source to standard output", "$B count source.txt | cat", "", 0, "apple: 2\npear: 1\n", ""},
    {"a filter in a pipe", "printf 'b\\na\\nB\\n' | $B sort | grep -ic 'b$'", "", 0, "2\n", ""},
    {"LF by default, diff against sort", "$B --case-sensitive sort source.txt | LC_ALL=C sort -c && echo sorted", "", 0,
     "sorted\n", ""},
    {"--eol=crlf", "$B --eol=crlf dedupe | od -An -c", "b\na\n", 0, "   a  \\r  \\n   b  \\r  \\n\n", ""},
    {"-r, -S and -T",
     "mkdir t; seq 3000 | $B -r -S 16K -T t --verbose sort 2>err | head -n 2; grep -o 'runs on disk in' err", "", 0,
     "999\n998\nruns on disk in\n", ""},
    {"--files0-from a file",
     "printf 'a\\n' > 'one two'; printf 'one two\\0source.txt\\0' > list; $B --files0-from=list count", "", 0,
     "a: 1\napple: 2\npear: 1\n", ""},
    {"--files0-from standard input with -o",
     "printf 'x\\nA\\n' > $'n\\nl'; printf 'source.txt\\0n\\nl' | $B --files0-from=- -o out.txt dedupe; cat out.txt",
     "", 0, "A\napple\npear\nx\n", ""},
    {"--files0-from from find -print0 through xargs-sized lists",
     "mkdir d; for i in $(seq 300); do echo $((i % 7)) > d/$i; done; "
     "find d -type f -print0 | $B --files0-from=- -o all.txt count; cat all.txt",
     "", 0, "0: 42\n1: 43\n2: 43\n3: 43\n4: 43\n5: 43\n6: 43\n", ""},
    {"--files0-from naming standard input from standard input",
     "printf 'source.txt\\0-\\0' | $B --files0-from=- dedupe", "", 1, "",
     "brimsel-cli: a list read from standard input cannot name standard input (\"-\")\n"},
    {"--files0-from with an empty name", "printf 'source.txt\\0\\0' > list; $B --files0-from=list dedupe", "", 1, "",
     "brimsel-cli: the list \"list\" holds an empty name (number 2)\n"},
    {"--files0-from an empty list", "$B --files0-from=/dev/null dedupe", "", 1, "",
     "brimsel-cli: the list \"/dev/null\" names no source.\n"},
    {"--files0-from a missing list", "$B --files0-from=gone dedupe", "", 1, "",
     "brimsel-cli: Cannot open file \"gone\". No such file or directory.\n"},
    {"a missing source named in the list", "printf 'source.txt\\0gone' > list; $B --files0-from=list dedupe", "", 1, "",
     "brimsel-cli: Cannot open file \"gone\". No such file or directory.\n"},
    // Names are quoted where they hold what a terminal would obey.
    {"a source named with escapes and a break",
     "$B dedupe $'a\\e]0;title\\a\\nb' 2>&1 | tr -dc '\\033\\007\\n' | wc -c", "", 0, "1\n", ""},
    {"an output in a folder named with a tab", "$B dedupe source.txt $'no\\tdir/out'", "", 1, "",
     "brimsel-cli: Cannot create file \"'no'$'\\t''dir/out'\". No such file or directory.\n"},
    // Interrupts (that the program ends by the signal itself is checked
    // above); a signal ignored on entry stays ignored.
    {"a hang-up",
     "$B count /dev/zero out.txt & pid=$!; sleep 0.3; kill -HUP $pid; { wait $pid; } 2>/dev/null; echo $?; ls", "", 0,
     "129\nsource.txt\n", ""},
    {"an ignored interrupt stays ignored",
     "(trap '' INT; exec $B count /dev/zero out.txt) & pid=$!; sleep 0.3; kill -INT $pid; sleep 0.3; "
     "kill -0 $pid && echo still working; kill -TERM $pid; wait $pid; echo $?",
     "", 0, "still working\n143\n", ""},
};

// The orders (those a command does not have are wrong usage, above).
const ShellCase kOrderCases[] = {
    {"alphabetical", "$B --eol=lf count - -", "c\nb\nA\nb\na\nB\n", 0, "A: 2\nb: 3\nc: 1\n", ""},
    {"--keep-order dedupe", "$B --eol=lf --keep-order dedupe - -", "c\nb\nA\nb\na\nB\n", 0, "c\nb\nA\n", ""},
    {"--keep-order count", "$B --eol=lf count --keep-order - -", "c\nb\nA\nb\na\nB\n", 0, "c: 1\nb: 3\nA: 2\n", ""},
    {"--by-count", "$B --eol=lf --by-count count - -", "c\nb\nA\nb\na\nB\n", 0, "b: 3\nA: 2\nc: 1\n", ""},
    {"--by-count --reverse", "$B --eol=lf --by-count --reverse count - -", "c\nb\nA\nb\na\nB\n", 0,
     "c: 1\nA: 2\nb: 3\n", ""},
    {"--reverse dedupe", "$B --eol=lf --reverse dedupe - -", "c\nb\nA\nb\na\nB\n", 0, "c\nb\nA\n", ""},
    {"--reverse sort", "$B --eol=lf --reverse sort - -", "b\nB\na\n", 0, "b\nB\na\n", ""},
    {"--keep-order through runs from a pipe",
     "{ seq 3000 -1 1; seq 1 3000; } | $B --memory=16K --temp-dir=. --eol=lf --keep-order dedupe - - | head -n 3; ls",
     "", 0, "3000\n2999\n2998\nsource.txt\n", ""},
    {"--case-sensitive dedupe", "$B --eol=lf --case-sensitive dedupe - -", "b\napple\nApple\nAPPLE\napple\n", 0,
     "APPLE\nApple\napple\nb\n", ""},
    {"--case-sensitive --by-count", "$B --eol=lf --case-sensitive --by-count count - -", "b\nB\nb\nA\n", 0,
     "b: 2\nA: 1\nB: 1\n", ""},
    // Under C the bytes decide, exactly as for the tools that take sorted
    // files: bytes above 0x7F valid and not, NUL, empty lines, lines that
    // begin others; in memory and through runs on disk, by several workers.
    {"--case-sensitive under C is LC_ALL=C sort's order",
     "{ printf 'b\\nB\\n_x\\n[y\\n10\\n9\\na\\n\\n\\xc3\\xa9\\n\\xc3\\x89\\n\\xff\\n\\xfe\\xff\\n\\x80\\nab\\na\\n"
     "a\\0b\\na\\0\\na\\x01\\nA\\n\\x7f\\n~\\n \\n\\t\\n\\xc3\\n'; "
     "seq 4000 | LC_ALL=C sed 's/^1/\\xc3\\xa9/; s/2/\\xff/; s/^3/a\\x00/; s/4$//; s/^5/B/'; } > t.txt; "
     "for locale in C POSIX C.UTF-8; do for way in '' --memory=16K; do "
     "LC_ALL=$locale $B --case-sensitive --parallel=3 $way --temp-dir=. --eol=lf sort t.txt s.txt; "
     "LC_ALL=C sort t.txt | cmp - s.txt && echo sort; "
     "LC_ALL=$locale $B --case-sensitive --parallel=3 $way --temp-dir=. --eol=lf dedupe t.txt u.txt; "
     "LC_ALL=C sort -u t.txt | cmp - u.txt && echo sort -u; done; done; "
     "LC_ALL=C comm -3 --check-order u.txt u.txt && echo comm",
     "", 0, "sort\nsort -u\nsort\nsort -u\nsort\nsort -u\nsort\nsort -u\nsort\nsort -u\nsort\nsort -u\ncomm\n", ""},
    {"letter case ignored under C", "LC_ALL=C $B --eol=lf dedupe - -", "b\n_x\nB\n[y\n10\n9\na\n\xff\nA\n", 0,
     "10\n9\n[y\n_x\na\nb\n\xff\n", ""},
    {"--natural", "$B --eol=lf --natural sort - -", "file10\nfile2\nFile1\nfile02\nx\n", 0,
     "File1\nfile02\nfile2\nfile10\nx\n", ""},
    {"--natural under C", "LC_ALL=C $B --eol=lf --natural --case-sensitive sort - -",
     "file10\nfile2\nFile1\n_1\nfile02\nx\n", 0, "File1\n_1\nfile02\nfile2\nfile10\nx\n", ""},
    {"UTF-16 from a pipe", "printf '\\xfe\\xff\\0b\\0\\n\\0a\\0\\n' | $B --eol=lf dedupe - - | od -An -tx1", "", 0,
     " fe ff 00 61 00 0a 00 62 00 0a\n", ""},
};

// Lines ended by NUL, as lists of file names come: breaks are bytes of
// their line, marks are bytes too, every output line ends in NUL, and
// --eol, wherever it stands, has no say.
const ShellCase kZeroTerminatedCases[] = {
    {"-z dedupe", "$B -z dedupe - -", "b\0a\nx\0a\nx\0b\0"s, 0, "a\nx\0b\0"s, ""},
    {"--zero-terminated sort, the last line without its NUL", "$B --zero-terminated sort - -", "b\0a\r\nx\0A\r\nx\0b"s,
     0, "A\r\nx\0a\r\nx\0b\0b\0"s, ""},
    {"-z count with --eol=crlf", "$B -z --eol=crlf count - -", "b\0B\0a\n\0"s, 0, "a\n: 1\0b: 2\0"s, ""},
    {"--eol=lf before -z, --keep-order", "$B --eol=lf -z --keep-order count - -", "x\ry\0X\rY\0z"s, 0,
     "x\ry: 2\0z: 1\0"s, ""},
    {"--by-count --reverse", "$B -z --by-count --reverse count - -", "a\0b\0B\0"s, 0, "a: 1\0b: 2\0"s, ""},
    {"--case-sensitive", "$B -z --case-sensitive dedupe - -", "b\0B\0b\0"s, 0, "B\0b\0"s, ""},
    {"a UTF-8 mark is a byte of the first line", "$B -z dedupe - - | od -An -tx1",
     "\xef\xbb\xbf"
     "b\0a\0"s,
     0, " 61 00 ef bb bf 62 00\n", ""},
    {"a UTF-16 mark makes no UTF-16", "$B -z --keep-order dedupe - - | od -An -tx1",
     "\xff\xfe"
     "b\0a\0b\0"s,
     0, " ff fe 62 00 61 00 62 00\n", ""},
    {"names from find -print0",
     "mkdir d; touch d/b d/a $'d/a\\nb' 'd/c d'; "
     "find d -type f -print0 | $B -z dedupe - - | xargs -0 printf '[%s]'",
     "", 0, "[d/a][d/a\nb][d/b][d/c d]", ""},
    {"the lists' lines end in NUL too",
     "printf 'c\\0x' > old.txt; printf 'd\\0a\\nb' > both.txt; "
     "$B -z --subtract=old.txt --common=both.txt dedupe - -",
     "a\nb\0c\0d\0"s, 0, "a\nb\0d\0"s, ""},
    {"a mark in front of a list is bytes of its first line",
     "printf '\\xef\\xbb\\xbfa\\0' > old.txt; "
     "$B -z --subtract=old.txt dedupe - -",
     "a\0b\0"s, 0, "a\0b\0"s, ""},
    {"a file in, a file out", "printf 'b\\0a\\n' > z.txt; $B -z sort z.txt out.txt; od -An -c out.txt", "", 0,
     "   a  \\n  \\0   b  \\0\n", ""},
};

void PrintTo(const ShellCase& c, std::ostream* os)
{
    *os << c.what;
}

class ShellFormsTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellFormsTest, WorksAsOtherFiltersDo)
{
    const ShellCase& c = GetParam();
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), "pear\napple\nApple\n");
    writeFile(folder.file(".input"), c.input);
    const std::string script = "B=" + std::string(BRIMSEL_CLI_PROGRAM) + "; exec < .input; " + c.script;
    const CliRun run = runProgram("/bin/bash", {"-c", script}, {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}, folder.path());
    std::string err = c.err;
    const auto pwd = err.find("$PWD");
    if (pwd != std::string::npos)
        err.replace(pwd, 4, folder.path());
    EXPECT_EQ(c.status, run.exitCode);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(err, run.err);
}

INSTANTIATE_TEST_SUITE_P(Table, ShellFormsTest, ::testing::ValuesIn(kShellCases));
INSTANTIATE_TEST_SUITE_P(GnuForms, ShellFormsTest, ::testing::ValuesIn(kGnuCases));
INSTANTIATE_TEST_SUITE_P(Orders, ShellFormsTest, ::testing::ValuesIn(kOrderCases));
INSTANTIATE_TEST_SUITE_P(ZeroTerminated, ShellFormsTest, ::testing::ValuesIn(kZeroTerminatedCases));

} // namespace
