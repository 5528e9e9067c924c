// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/files.h"
#include "plan/plan.h"
#include "runs/runs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// First occurrences of a source whose distinct lines outgrow memory: its
// lines are parted by the hash of their identity into buckets on disk, so
// that equal lines share a bucket and each bucket's distinct lines fit in
// memory; each bucket is then grouped on its own, in source order, and the
// buckets' groups are merged by their first place into the output. The
// source is read once.
namespace lineops::detail {

// A line on its way through a bucket: where it first occurs (a number that
// orders the lines as the source does), how many lines it stands for, and
// its bytes.
struct PlacedLine {
    std::uint64_t place = 0;
    std::uint64_t count = 0;
    std::string_view line;
};

// The buckets of each share of the hashes (a share is written by one
// worker only), each in chunks of a temporary file of that share's.
class Partitions {
public:
    // The records waiting in memory take at most about `memory`.
    Partitions(unsigned shares, unsigned bucketsPerShare, const std::string& folder, std::uint64_t memory);
    Partitions(Partitions&&) noexcept;
    Partitions& operator=(Partitions&&) noexcept;
    ~Partitions();

    unsigned shares() const noexcept { return static_cast<unsigned>(m_shares.size()); }
    // How often the lines were parted before: each level parts by other
    // bits of the hash.
    void setLevel(unsigned level);
    unsigned level() const;
    // Appends a line of `share` to the bucket its hash names.
    void add(unsigned share, std::uint64_t hash, const PlacedLine& line);
    // Writes what waits in memory, once all lines are added.
    void flush();

    // Every bucket, and the bytes of its records.
    struct Bucket {
        unsigned share;
        unsigned index;
        std::uint64_t bytes;
    };
    std::vector<Bucket> buckets() const;
    // The records of a bucket, appended to `out`.
    void read(const Bucket& bucket, std::string& out) const;

private:
    struct Share;
    std::vector<std::unique_ptr<Share>> m_shares;
    std::size_t m_chunkBytes;
};

// How many buckets a share needs for `lines` more lines of about
// `lineBytes` bytes each when a bucket may take `bucketMemory` to group.
unsigned bucketsFor(std::uint64_t lines, std::uint64_t lineBytes, std::uint64_t bucketMemory, unsigned shares);

// Groups every bucket (each worker a bucket at a time, within the memory a
// piece may take) and writes the groups' first lines, in the order of
// their first places, after `head` to the output the plan names.
void writePartitioned(Partitions& partitions, std::string_view head, const std::string& outputName,
                      LineCollation& collation, const Plan& plan);

} // namespace lineops::detail
