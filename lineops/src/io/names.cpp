// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// As many links as the kernel follows for one name before it gives up.
constexpr int kMaxLinkHops = 40;

// The kernel's rule for shared folders, applied whatever the machine's
// setting says, since the program follows links itself: in a sticky folder
// that everybody may write (as /tmp), a link or file is followed or written
// only when it is the user's own or the folder owner's. So nobody can point
// another user's source or output at a file of theirs, or plant a file for
// another user's output to go into (and keep its owner).
bool trustedIn(int folder, uid_t owner)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || owner == ::geteuid() || owner == info.st_uid;
}

// Whether a link met in `folder` may be followed.
bool mayFollowLink(int folder, const struct stat& link)
{
    return trustedIn(folder, link.st_uid);
}

// Splits a path at its last slash: the folder part ("." when there is none)
// and the last name.
std::pair<std::string, std::string> splitLastName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What a link says, as read from `folder`.
std::string readLink(int folder, const std::string& name, const struct stat& link, const FailWith& fail)
{
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0)
        fail(errno);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Opens the folder `path` names, from `anchor` (a folder, or AT_FDCWD), one
// part at a time, as the kernel would, except that every link met is held
// to the rule for links in shared folders whatever the machine's setting
// says. `hops` counts the links followed for the whole name. Calls
// fail(errno) when a part cannot be had.
FileHandle openFolder(int anchor, const std::string& path, int& hops, const FailWith& fail)
{
    // The parts still to go, the next one last.
    std::vector<std::string> parts;
    const auto pushParts = [&](const std::string& more) {
        std::vector<std::string> inOrder;
        for (std::size_t at = 0; at <= more.size();) {
            const std::size_t slash = std::min(more.find('/', at), more.size());
            std::string part = more.substr(at, slash - at);
            if (!part.empty() && part != ".")
                inOrder.push_back(std::move(part));
            at = slash + 1;
        }
        parts.insert(parts.end(), inOrder.rbegin(), inOrder.rend());
    };
    const auto openRoot = [&] {
        FileHandle root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0)
            fail(errno);
        return root;
    };
    FileHandle current =
        path.starts_with('/') ? openRoot() : FileHandle(::openat(anchor, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0)
        fail(errno);
    pushParts(path);
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        struct stat info {};
        if (part != ".." && ::fstatat(current.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail(errno);
        if (part != ".." && S_ISLNK(info.st_mode)) {
            if (++hops > kMaxLinkHops)
                fail(ELOOP);
            if (!mayFollowLink(current.get(), info))
                fail(EACCES);
            const std::string target = readLink(current.get(), part, info, fail);
            if (target.starts_with('/'))
                current = openRoot();
            pushParts(target);
            continue;
        }
        FileHandle next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            fail(errno);
        current = std::move(next);
    }
    return current;
}

} // namespace

bool mayReplace(int folder, const struct stat& existing)
{
    return (!S_ISREG(existing.st_mode) && !S_ISFIFO(existing.st_mode)) || trustedIn(folder, existing.st_uid);
}

int descriptorNamed(const std::string& name)
{
    if (name == "/dev/stdin")
        return STDIN_FILENO;
    if (name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        int fd = 0;
        const char* digits = name.data() + prefix.size();
        const auto [end, error] = std::from_chars(digits, name.data() + name.size(), fd);
        if (error == std::errc() && end == name.data() + name.size())
            return fd;
    }
    return -1;
}

std::optional<std::string> unnamedFileFolder(const std::string& name)
{
    const int fd = descriptorNamed(name);
    if (fd < 0)
        return std::nullopt;
    constexpr std::string_view kUnnamed = " (deleted)";
    std::string target(PATH_MAX, '\0');
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(handle.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (!target.starts_with('/') || !target.ends_with(kUnnamed))
        return std::nullopt;
    const auto slash = target.rfind('/');
    return slash == 0 ? "/" : target.substr(0, slash);
}

ResolvedName resolveName(const std::string& name, const FailWith& fail)
{
    if (name.empty())
        fail(ENOENT);
    // The system's limit for a whole name, which following it in parts
    // would not meet.
    if (name.size() >= PATH_MAX)
        fail(ENAMETOOLONG);
    ResolvedName resolved;
    std::string path = name;
    int hops = 0;
    // The folder of the link being followed: a relative link is read from it.
    FileHandle linkFolder;
    int anchor = AT_FDCWD;
    for (;;) {
        auto [folderPart, lastName] = splitLastName(path);
        resolved.folder = openFolder(anchor, folderPart, hops, fail);
        if (lastName.empty() || lastName == "." || lastName == "..")
            fail(EISDIR);
        resolved.lastName = std::move(lastName);
        if (::fstatat(resolved.folder.get(), resolved.lastName.c_str(), &resolved.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                fail(errno);
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode)) {
            resolved.exists = true;
            return resolved;
        }
        if (++hops > kMaxLinkHops)
            fail(ELOOP);
        if (!mayFollowLink(resolved.folder.get(), resolved.info))
            fail(EACCES);
        path = readLink(resolved.folder.get(), resolved.lastName, resolved.info, fail);
        linkFolder = std::move(resolved.folder);
        anchor = linkFolder.get();
    }
}

} // namespace lineops::detail
