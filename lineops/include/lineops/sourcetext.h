// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "lineops/lines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lineops {

class Progress;

// The text of the source `name` as the operations read it: a regular file
// whose first bytes are gzip, zstd or xz data decompressed (every member,
// frame or stream in turn), any other as its bytes. For a viewer, which shows
// what the operations work on. Throws EFOpenError (also for data cut short or
// corrupt), EOutOfMemory, and ECancelled when `progress` asks to stop; its
// reports count the bytes read of the file.
ByteBlock readSourceText(const std::string& name, Progress* progress = nullptr);

// How many lines the sources hold, read as one in their order as the
// operations read them (decompressed unless `decompress` is off, each
// source's lines its own), ended as `lineEnd` says. Reads them through once,
// a block at a time. Throws as readSourceText does.
std::uint64_t countSourceLines(const std::vector<std::string>& names, LineEnd lineEnd = LineEnd::Breaks,
                               bool decompress = true, Progress* progress = nullptr);

} // namespace lineops
