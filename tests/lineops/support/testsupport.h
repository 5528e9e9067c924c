// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "lineops/progress.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

// Helpers the line-operation and command-line tests share: real temporary
// folders, whole-file reads and writes, and child processes for faults that
// must not touch the test process (resource limits, lost privileges).
namespace brimseltest {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const noexcept { return m_path; }
    // The absolute name of `name` inside the folder.
    std::string file(std::string_view name) const;

private:
    std::string m_path;
};

std::string readFile(const std::string& name);
void writeFile(const std::string& name, std::string_view bytes);
mode_t permissionBits(const std::string& name);

// Every entry of a folder, hidden ones included, without "." and "..".
std::set<std::string> entriesOf(const std::string& folder);

lineops::ByteBlock blockOf(std::string_view bytes);

// Asks to stop once it has been asked a number of times: a reader asks
// after every read.
class StopAfterReads : public lineops::Progress {
public:
    explicit StopAfterReads(int reads) : m_reads(reads) {}
    void advance(lineops::Stage, std::uint64_t, std::uint64_t) override {}
    bool stopRequested() const override { return --m_reads < 0; }

private:
    mutable int m_reads;
};

// Runs `operation` and names what it threw: "no error", or the error's type,
// its code for EInOutError, and its message, e.g.
// "EFCreateError: Cannot create file \"/t/x\". Is a directory" or
// "EInOutError 3: Invalid filename".
std::string outcomeOf(const std::function<void()>& operation);

struct ChildResult {
    bool exited = false;
    int exitStatus = -1;
    int signal = 0;
    // What the child's body returned.
    std::string report;
    std::string describe() const;
};

// Runs `body` in a forked child and hands back the string it returns (an
// escaping exception is reported as "uncaught: <what>"). The child kills
// itself after `timeoutSeconds`, so a hang shows as a failure, not a stall.
ChildResult runInChild(const std::function<std::string()>& body, unsigned timeoutSeconds = 60);

// The user and group "nobody" on Debian.
inline constexpr uid_t kNobody = 65534;

// In a child running as root: gives up root for good, becoming nobody.
// Returns false when that cannot be done.
bool dropRootPrivileges();

} // namespace brimseltest
