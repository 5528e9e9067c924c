// SPDX-License-Identifier: GPL-3.0-or-later
#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with a given environment, waits for it and measures its wall time, peak memory
// and exit status. environmentWithLocale makes an environment that can be handed to runChild,
// which turns it and the arguments into the null-ended pointer arrays that exec needs.
extern char** environ;

namespace bench {
namespace {

// The pointers refer into `strings`, which must stay alive and unchanged while they are used.
std::vector<char*> pointersTo(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const auto& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::vector<std::string> environmentWithLocale(const std::string& locale)
{
    std::vector<std::string> environment;
    // Leaves out an inherited LC_ALL, so that the entry added below is the one the child finds.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with("LC_ALL="))
            environment.emplace_back(*entry);
    environment.push_back("LC_ALL=" + locale);
    return environment;
}

ChildOutcome runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    // Everything the child needs is made before fork(): after it the child
    // only calls functions that are safe there.
    const auto argv = pointersTo(arguments);
    auto envp = pointersTo(environment);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            close(devNull);
        }
        // execvp() takes no environment of its own but passes on what environ points to.
        environ = envp.data();
        execvp(argv[0], argv.data());
        // Reached when execvp() fails; _exit() ends the child without flushing stream buffers
        // copied from the parent.
        _exit(127);
    }

    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("cannot wait for a process: ") + std::strerror(errno));
    }
    const auto end = std::chrono::steady_clock::now();

    ChildOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    outcome.peakKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
    // A child ended by signal 9 gives 128 + 9 = 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

} // namespace bench
