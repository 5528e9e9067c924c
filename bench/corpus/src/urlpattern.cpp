// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/urlpattern.h"

#include <array>
#include <charconv>
#include <span>
#include <stdexcept>

namespace bench {
namespace {

using Words = std::span<const std::string_view>;

// Expands patterns with placeholders in braces, such as /home/{user}/{stem}.{code}, into random
// addresses and paths. The expander copies the literal text and resolves each name in turn: "slug"
// builds a hyphenated title, a letter with a count gives digits, and other names are looked up in
// a table of word lists. Words are drawn with a lean towards the front of their list, so the order
// of the entries sets how often each appears. A name that fits none of these throws
// std::logic_error.
constexpr auto kUsers = std::to_array<std::string_view>({
    "alice",
    "bob",
    "carol",
    "dave",
    "erin",
    "frank",
    "grace",
    "heidi",
    "ivan",
    "judy",
    "mallory",
    "oscar",
    "peggy",
    "trent",
    "victor",
    "walter",
});
// Position is weight, here as in the other lists: the first of 16 entries is drawn about 25 % of
// the time, the last about 3 %. Adding, removing or moving an entry therefore changes what the
// same seed produces.
constexpr auto kRepos = std::to_array<std::string_view>({
    "brimsel",
    "dotfiles",
    "website",
    "notes",
    "thesis",
    "homelab",
    "scripts",
    "photo-tools",
    "budget",
    "recipes",
    "game-engine",
    "blog",
    "parser",
    "infra",
    "kernel-patches",
    "linesort",
});
// Entries may hold a slash, so one placeholder can add more than one level to a path.
constexpr auto kModules = std::to_array<std::string_view>({
    "lineops",
    "cli",
    "core",
    "ui",
    "app",
    "net",
    "util",
    "storage",
    "render",
    "parser",
    "io",
    "tests/unit",
    "tests/integration",
    "include/detail",
    "third_party/json",
});
constexpr auto kStems = std::to_array<std::string_view>({
    "linegrouping", "sortedlinelist", "main",     "mainwindow", "options",   "collation",  "keyprefix",   "hashtable",
    "reader",       "writer",         "progress", "errors",     "config",    "session",    "lexer",       "tokenizer",
    "buffer",       "encoding",       "utf8",     "cache",      "scheduler", "worker",     "thread_pool", "logger",
    "settings",     "index",          "report",   "exporter",   "importer",  "CMakeLists", "README",      "Makefile",
});
// "cpp" stands twice and collects both shares, about 25 % from the first place and 7 % from the
// fourth.
constexpr auto kCodeExtensions = std::to_array<std::string_view>({
    "cpp",
    "h",
    "py",
    "cpp",
    "rs",
    "go",
    "js",
    "ts",
    "sh",
    "hpp",
    "c",
    "md",
    "json",
    "toml",
    "yaml",
    "cmake",
});
constexpr auto kDocumentFolders = std::to_array<std::string_view>({
    "Invoices",
    "Taxes",
    "Letters",
    "Work",
    "School",
    "Travel",
    "Recipes",
    "Manuals",
    "Contracts",
    "Insurance",
    "Health",
    "Projects/Archive",
});
constexpr auto kDocumentExtensions =
    std::to_array<std::string_view>({"pdf", "odt", "docx", "txt", "ods", "xlsx", "md"});
constexpr auto kArchiveExtensions =
    std::to_array<std::string_view>({"zip", "tar.gz", "tar.xz", "iso", "deb", "AppImage"});
constexpr auto kApps = std::to_array<std::string_view>({
    "firefox",  "thunderbird", "vlc",      "gimp",      "inkscape",  "libreoffice", "brimsel",    "evince",
    "nautilus", "gedit",       "chromium", "keepassxc", "syncthing", "nginx",       "postgresql", "mariadb",
    "redis",    "docker",      "systemd",  "cups",      "ssh",       "apt",         "dbus",       "fontconfig",
});
constexpr auto kPackages = std::to_array<std::string_view>({
    "libc6",
    "coreutils",
    "bash",
    "python3",
    "git",
    "curl",
    "openssl",
    "zlib1g",
    "libicu72",
    "qt6-base",
    "gcc-12",
    "cmake",
    "ninja-build",
    "vim",
    "tar",
    "gzip",
    "sed",
    "grep",
});
constexpr auto kDocFiles = std::to_array<std::string_view>({
    "copyright",
    "changelog.Debian.gz",
    "README.Debian",
    "NEWS.gz",
    "README.md",
    "examples/sample.conf",
    "changelog.gz",
});
// Not sorted by size, since the order sets the frequency: 48x48, the first of nine, is drawn about
// one time in three.
constexpr auto kIconSizes = std::to_array<std::string_view>({
    "48x48",
    "scalable",
    "16x16",
    "32x32",
    "22x22",
    "24x24",
    "64x64",
    "128x128",
    "256x256",
});
constexpr auto kLanguages = std::to_array<std::string_view>({
    "de", "fr", "es", "it", "nl",    "pt_BR", "pl", "sv", "da", "nb",
    "fi", "cs", "hu", "ja", "zh_CN", "ru",    "tr", "el", "uk", "ko",
});
constexpr auto kWebRoots = std::to_array<std::string_view>({
    "example.org",
    "intranet",
    "wiki",
    "shop",
    "blog",
    "status",
    "docs",
    "grafana",
});
constexpr auto kSections = std::to_array<std::string_view>({
    "products",
    "support",
    "news",
    "about",
    "contact",
    "careers",
    "blog",
    "help/faq",
    "legal",
    "press",
});
// Newest first, so recent years come up most: 2026 takes about a third of the draws, 2018 about 6
// %.
constexpr auto kYears = std::to_array<std::string_view>({
    "2026",
    "2025",
    "2024",
    "2023",
    "2022",
    "2021",
    "2020",
    "2019",
    "2018",
});
// In calendar order, which the lean towards the front turns into a bias: 01 is drawn about 29 % of
// the time, 12 about 4 %.
constexpr auto kMonths = std::to_array<std::string_view>({
    "01",
    "02",
    "03",
    "04",
    "05",
    "06",
    "07",
    "08",
    "09",
    "10",
    "11",
    "12",
});
// Stops at 28, so a month and a day drawn independently always form a real date, in February too.
constexpr auto kDays = std::to_array<std::string_view>({
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
    "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28",
});
constexpr auto kCampaignSources = std::to_array<std::string_view>({
    "newsletter",
    "google",
    "facebook",
    "partner-site",
    "mastodon",
    "email",
    "affiliate",
});
constexpr auto kSearchOrders =
    std::to_array<std::string_view>({"relevance", "newest", "price-asc", "price-desc", "rating"});
constexpr auto kDepartments = std::to_array<std::string_view>({
    "electronics",
    "home-garden",
    "fashion",
    "sports-outdoors",
    "toys-games",
    "books",
    "beauty",
    "automotive",
    "grocery",
    "office",
});
constexpr auto kCategories = std::to_array<std::string_view>({
    "audio",
    "computers",
    "phones",
    "cameras",
    "kitchen",
    "furniture",
    "lighting",
    "tools",
    "mens",
    "womens",
    "kids",
    "shoes",
    "fitness",
    "cycling",
    "camping",
});
constexpr auto kProducts = std::to_array<std::string_view>({
    "headphones",
    "speakers",
    "laptops",
    "monitors",
    "keyboards",
    "chargers",
    "cables",
    "lenses",
    "blenders",
    "kettles",
    "lamps",
    "chairs",
    "desks",
    "jackets",
    "sneakers",
    "tents",
    "bottles",
    "helmets",
});
constexpr auto kReferrers = std::to_array<std::string_view>({
    "abc",
    "home",
    "search",
    "email",
    "newsletter",
    "ad-spring",
    "partner",
    "related",
    "recently-viewed",
    "cart",
});
constexpr auto kDocProducts = std::to_array<std::string_view>({
    "brimsel",
    "linesort",
    "datagrid",
    "reportkit",
    "syncd",
    "authkit",
});
constexpr auto kVersions = std::to_array<std::string_view>({
    "latest",
    "stable",
    "v2.4",
    "v3.1",
    "v2.0",
    "v1.2",
    "v1.0",
    "2025.10",
    "2024.04",
});
constexpr auto kChapters = std::to_array<std::string_view>({
    "user-guide",
    "reference",
    "tutorials",
    "admin-guide",
    "api",
    "howto",
    "release-notes",
    "faq",
});
// Used in two ways, by {word} for a single word and directly by appendSlug, so a change here
// alters both.
constexpr auto kSlugWords = std::to_array<std::string_view>({
    "sorting",    "lines",       "large",     "files",    "case",     "folding",         "locale",
    "unicode",    "install",     "configure", "upgrade",  "backup",   "restore",         "network",
    "storage",    "performance", "memory",    "limits",   "errors",   "troubleshooting", "getting",
    "started",    "quick",       "start",     "advanced", "options",  "command",         "line",
    "keyboard",   "shortcuts",   "export",    "import",   "settings", "privacy",         "security",
    "accounts",   "billing",     "report",    "weekly",   "monthly",  "summary",         "guide",
    "tips",       "faster",      "better",    "new",      "release",  "notes",           "review",
    "duplicates",
});
constexpr auto kResources = std::to_array<std::string_view>({
    "users",
    "orders",
    "products",
    "invoices",
    "customers",
    "sessions",
    "files",
    "reports",
    "jobs",
    "events",
    "tickets",
    "projects",
});
constexpr auto kSubresources = std::to_array<std::string_view>({
    "items",
    "history",
    "comments",
    "attachments",
    "events",
    "permissions",
    "members",
    "payments",
    "logs",
    "versions",
});
// The first of five entries takes about 45 % of the draws, so 50 is by far the most common limit.
constexpr auto kLimits = std::to_array<std::string_view>({"50", "20", "100", "10", "25"});
constexpr auto kImages = std::to_array<std::string_view>({
    "hero",
    "banner",
    "thumb",
    "avatar",
    "logo",
    "product",
    "gallery",
    "icon",
    "background",
    "promo",
});
constexpr auto kPixels = std::to_array<std::string_view>({
    "640",
    "1280",
    "320",
    "1920",
    "128",
    "256",
    "480",
    "800",
    "1024",
    "64",
});
constexpr auto kImageExtensions = std::to_array<std::string_view>({"webp", "png", "jpg", "svg", "gif", "avif"});
constexpr auto kArticles = std::to_array<std::string_view>({
    "Case_folding",
    "Unicode_collation",
    "Sorting_algorithm",
    "Hash_table",
    "Newline",
    "UTF-8",
    "ASCII",
    "Merge_sort",
    "Quicksort",
    "Radix_sort",
    "Byte_order_mark",
    "Memory-mapped_file",
    "Regular_expression",
    "Comma-separated_values",
    "Text_editor",
    "Plain_text",
    "Data_deduplication",
    "Collation",
});
constexpr auto kArticleSections = std::to_array<std::string_view>({
    "History",
    "Overview",
    "Examples",
    "See_also",
    "References",
    "Implementations",
    "Performance",
    "Variants",
});
constexpr auto kMailFolders = std::to_array<std::string_view>({
    "inbox",
    "sent",
    "archive",
    "drafts",
    "Work",
    "Receipts",
    "spam",
    "trash",
});
constexpr auto kColours = std::to_array<std::string_view>({"black", "white", "navy", "grey", "red", "blue", "green"});
// M and L lead the list and together take about 58 % of the draws.
constexpr auto kClothingSizes = std::to_array<std::string_view>({"M", "L", "S", "XL", "XS", "XXL"});

// Ties a placeholder name to its words. The span owns nothing: it views one of the constant arrays
// above, which live as long as the program, and it lets lists of different lengths share one
// table.
struct WordList {
    std::string_view name;
    Words words;
};

// The names that can stand in braces. The first match wins, so a name used twice would hide the
// second list. "slug" and names made of d, n or x plus a number are handled before this table is
// searched and would never be found here; "day" and "doc" are fine, as what follows their d is not
// a number.
constexpr auto kWordLists = std::to_array<WordList>({
    {"user", kUsers},
    {"repo", kRepos},
    {"module", kModules},
    {"stem", kStems},
    {"code", kCodeExtensions},
    {"folder", kDocumentFolders},
    {"doc", kDocumentExtensions},
    {"archive", kArchiveExtensions},
    {"app", kApps},
    {"package", kPackages},
    {"docfile", kDocFiles},
    {"iconsize", kIconSizes},
    {"lang", kLanguages},
    {"site", kWebRoots},
    {"section", kSections},
    {"year", kYears},
    {"month", kMonths},
    {"day", kDays},
    {"source", kCampaignSources},
    {"order", kSearchOrders},
    {"dept", kDepartments},
    {"category", kCategories},
    {"product", kProducts},
    {"ref", kReferrers},
    {"docproduct", kDocProducts},
    {"version", kVersions},
    {"chapter", kChapters},
    {"word", kSlugWords},
    {"resource", kResources},
    {"subresource", kSubresources},
    {"limit", kLimits},
    {"image", kImages},
    {"pixels", kPixels},
    {"imagetype", kImageExtensions},
    {"article", kArticles},
    {"articlesection", kArticleSections},
    {"mailfolder", kMailFolders},
    {"colour", kColours},
    {"clothing", kClothingSizes},
});

constexpr char kHexDigits[] = "0123456789abcdef";

// Throws logic_error because a bad name is a mistake in a pattern, not in the user's input. Being
// noreturn, it lets wordList end without a return value.
[[noreturn]] void unknownPlaceholder(std::string_view name)
{
    throw std::logic_error("unknown placeholder {" + std::string(name) + "} in a corpus pattern");
}

// Throws for a name that is not in the table, so a caller never gets an empty span to draw from.
Words wordList(std::string_view name)
{
    for (const auto& list : kWordLists)
        if (list.name == name)
            return list.words;
    unknownPlaceholder(name);
}

// The count of {d4}, {n6}, {x16}; zero when the rest of the name is not a number.
unsigned digitCount(std::string_view name)
{
    unsigned count = 0;
    const auto* end = name.data() + name.size();
    // Skips the leading letter, so the name must not be empty. "d4" gives 4; "day" fails at its
    // second letter, and "d4x" stops short of the end, so both give 0, as does a number too big
    // for unsigned.
    const auto [stop, error] = std::from_chars(name.data() + 1, end, count);
    return error == std::errc() && stop == end ? count : 0;
}

// With leadingZero every place runs from 0 to 9, so a result such as 0042 is possible. Without it
// the first digit runs from 1 to 9, which also keeps a single digit from being 0.
void appendDigits(std::string& out, Random& random, std::uint64_t count, bool leadingZero)
{
    for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(static_cast<char>(i == 0 && !leadingZero ? '1' + random.below(9) : '0' + random.below(10)));
}

void appendSlug(std::string& out, Random& random)
{
    // The words are drawn independently, so a slug can hold the same word twice. "sorting", the
    // first of 50, makes up about 14 % of the words.
    const auto words = random.between(2, 5);
    for (std::uint64_t i = 0; i < words; ++i) {
        if (i != 0)
            out.push_back('-');
        out.append(kSlugWords[popularIndex(random, kSlugWords.size())]);
    }
}

// Tries the forms in a fixed order: slug, then a letter with a count, then the word lists. "d4"
// writes exactly four digits, "x16" sixteen hex digits, and "n6" a number of random length, up to
// six digits, without a leading zero.
void appendPlaceholder(std::string& out, std::string_view name, Random& random)
{
    if (name == "slug") {
        appendSlug(out, random);
        return;
    }
    // digitCount reads from the second character, so shorter names skip it. Zero means no count:
    // {d0} and an empty {} both go on to wordList, which throws.
    const unsigned digits = name.size() >= 2 ? digitCount(name) : 0;
    if (digits != 0 && name[0] == 'd') {
        appendDigits(out, random, digits, true);
    } else if (digits != 0 && name[0] == 'n') {
        appendDigits(out, random, random.between(1, digits), false);
    } else if (digits != 0 && name[0] == 'x') {
        for (unsigned i = 0; i < digits; ++i)
            out.push_back(kHexDigits[random.below(16)]);
    } else {
        // Reached for every other name, including a letter other than d, n or x with a count, such
        // as {y4}, which then throws as unknown.
        const auto words = wordList(name);
        out.append(words[popularIndex(random, words.size())]);
    }
}

} // namespace

// Squaring the roll favours low indexes. With 16 entries a roll of 0.5 gives 16 x 0.25 = 4, and
// each roll below 0.25 gives 0, so the first entry gets a quarter of the draws. As long as the
// roll stays under 1, the index stays under count; count must be above zero, because 0 is returned
// for an empty list too.
std::size_t popularIndex(Random& random, std::size_t count)
{
    const double roll = random.unit();
    return static_cast<std::size_t>(static_cast<double>(count) * roll * roll);
}

// Appends to out without clearing it and consumes the pattern from the left. For "a{d2}b" the
// first round writes "a" and two digits and leaves "b"; the second finds no brace, writes "b" and
// returns. There is no escape for a literal opening brace: each one starts a placeholder.
// Placeholders draw from the random stream in the order they stand, so the same state and pattern
// give the same text.
void appendPattern(std::string& out, std::string_view pattern, Random& random)
{
    while (!pattern.empty()) {
        const auto open = pattern.find('{');
        // With no brace left, open is npos and substr takes the whole rest, so the tail is written
        // before the return below.
        out.append(pattern.substr(0, open));
        if (open == std::string_view::npos)
            return;
        const auto close = pattern.find('}', open);
        // An unclosed brace is reported with the rest of the pattern as its name. By then out
        // already holds the text before the brace, and it is not rolled back.
        if (close == std::string_view::npos)
            unknownPlaceholder(pattern.substr(open + 1));
        appendPlaceholder(out, pattern.substr(open + 1, close - open - 1), random);
        // Drops the literal, the placeholder and its closing brace together, so the pattern gets
        // shorter each round and the loop ends.
        pattern.remove_prefix(close + 1);
    }
}

} // namespace bench
