// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/filehandle.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

// What the name of a source or output stands for: one of the process's own
// descriptors, or a file found by following its links as the kernel would,
// under the kernel's strictest rule for links in shared folders.
namespace lineops::detail {

// Called with the errno of a step that failed; it throws, and never returns.
using FailWith = std::function<void(int errnum)>;

// The descriptor a name of the process's own descriptors stands for, or
// -1. The kernel follows such a name to whatever the descriptor holds (a
// pipe, a terminal, a file without a name), which no path names.
int descriptorNamed(const std::string& name);

// Where `name` is the descriptor of a file without a name (the UTF-16
// way's copies, an output the lists sort out), the folder that holds it.
std::optional<std::string> unnamedFileFolder(const std::string& name);

// Whether an existing file in `folder` may be replaced, or a FIFO written;
// other kinds of files are judged by their permissions alone, as the kernel does.
bool mayReplace(int folder, const struct stat& existing);

// A name resolved to the folder that holds what it finally names and the
// name there, which is no link; `exists` false when nothing is there yet.
struct ResolvedName {
    FileHandle folder;
    std::string lastName;
    bool exists = false;
    struct stat info {};
};

// Follows `name` as the kernel would, holding every link met, in its
// folders and at its end, to the rule for links in shared folders, and at
// most 40 links in all, as the kernel, ("Too many levels of symbolic links"). A
// link at the end may name a file that does not exist yet. Calls
// fail(errno) when the name cannot be followed.
ResolvedName resolveName(const std::string& name, const FailWith& fail);

} // namespace lineops::detail
