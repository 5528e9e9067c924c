// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "parallel/executor.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

namespace lineops::detail {

// Writes blocks to the end of a file on a thread of its own, one at a time,
// while the caller makes the next: the kernel's copy into the file, which
// takes the file's lock, then costs the caller nothing. The caller leaves a
// block it handed alone until it hands the next one or waits.
class AheadWriter {
public:
    explicit AheadWriter(ReplacingFile& file);
    // Waits for the block being written; its failure is dropped.
    ~AheadWriter();

    AheadWriter(const AheadWriter&) = delete;
    AheadWriter& operator=(const AheadWriter&) = delete;

    // Waits until the block handed before is written, rethrowing its
    // failure, then starts on `block`.
    void write(std::string_view block);
    // Waits until the block handed last is written; rethrows its failure.
    void wait();

private:
    void serve();
    void waitIdle(std::unique_lock<std::mutex>& lock);

    ReplacingFile& m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string_view m_block;
    bool m_pending = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::optional<Background> m_background;
};

} // namespace lineops::detail
