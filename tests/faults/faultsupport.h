// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/operations.h"
#include "lineops/progress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

// What the fault tests share: the three operations as one table, a Progress
// that injects a fault when a stage arrives, a small tmpfs, and the checks
// that no temporary file was left.
namespace faulttest {

struct Operation {
    const char* name;
    lineops::LineOperation run;
    // Count Dupes reports output failures as coded I/O errors.
    bool coded;
};

extern const Operation kOperations[3];

// A small source with case variants and mixed breaks, and the content an
// output had before an operation failed to replace it.
inline const std::string kSource = "pear\nApple\r\npear\nfig\r\napple\n";
inline const std::string kFormerOutput = "the output as it was before\r\n";

// Runs `op` with the English collation and no fault.
void runPlainly(const Operation& op, const std::string& source, const std::string& output);

// The collation every fault test uses: English, UTF-8, fixed here.
lineops::LineCollation& englishCollation();

// Runs `action` once, the first time `stage` is reported with at least
// `fromShare` of its total done; never asks the operation to stop.
class FaultAtStage : public lineops::Progress {
public:
    FaultAtStage(lineops::Stage stage, std::function<void()> action, double fromShare = 0.0);

    void advance(lineops::Stage stage, std::uint64_t done, std::uint64_t total) override;
    bool stopRequested() const override { return false; }
    bool fired() const noexcept { return m_fired; }

private:
    lineops::Stage m_stage;
    std::function<void()> m_action;
    double m_fromShare;
    std::atomic<bool> m_fired{false};
};

// Forks a child that runs `op` with `options`, tells the parent through a
// pipe once `stage` is `share` done and waits there, and kills it with
// SIGKILL. Returns whether it got that far.
bool killedAtStage(const Operation& op, const std::string& source, const std::string& output,
                   lineops::OperationOptions options, lineops::Stage stage, double share);

// The names in `folder` that are temporaries of a replaced output.
std::set<std::string> temporariesIn(const std::string& folder);

// A tmpfs of `bytes` mounted on a fresh folder, unmounted when it goes.
// When it cannot be mounted (not root, no permission), path() is empty and
// whyNot() says why.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::uint64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    const std::string& path() const noexcept { return m_path; }
    const std::string& whyNot() const noexcept { return m_whyNot; }

private:
    std::string m_folder;
    std::string m_path;
    std::string m_whyNot;
};

// True when address-space limits can hold: not under AddressSanitizer, which
// reserves terabytes of shadow memory.
bool addressSpaceLimitsWork();

// In the calling process: allow `headroom` bytes of address space beyond
// what it uses now. False when the limit cannot be set.
bool limitAddressSpace(std::uint64_t headroom);

// `count` distinct lines "line <number>" ended by LF, in a scrambled order.
std::string distinctLines(std::uint64_t count);

} // namespace faulttest
