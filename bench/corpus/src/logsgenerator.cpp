// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/letters.h"
#include "corpus/linegenerator.h"
#include "corpus/random.h"

#include <array>
#include <cstddef>
#include <vector>

namespace bench {
namespace {

// Generates log-like lines, about half of which repeat an earlier message. No message text is
// stored: it is rebuilt from the corpus seed and the message's number, so the generator keeps just
// the numbers it has used. For each line it either takes the next number or draws an earlier one,
// favouring the oldest, and now and then writes the repeat in capitals. Two kinds of random stream
// are at work: the generator's own picks the message, and a fresh one for each message picks its
// words.
struct Level {
    std::string_view name;
    unsigned weight;
};

// The weights add up to 100, so each reads as a percentage, though pickLevel sums them itself and
// works with other totals. The names are padded to five characters, which lines up the text after
// them.
constexpr auto kLevels = std::to_array<Level>({
    {"INFO ", 55},
    {"DEBUG", 20},
    {"WARN ", 12},
    {"ERROR", 8},
    {"TRACE", 4},
    {"FATAL", 1},
});

constexpr auto kComponents = std::to_array<std::string_view>({
    "net.http",        "net.dns",     "net.tls",      "net.socket",   "db.pool",      "db.query",      "db.migrate",
    "db.replica",      "auth.login",  "auth.token",   "auth.session", "cache.lru",    "cache.disk",    "sched.worker",
    "sched.cron",      "io.disk",     "io.watch",     "ui.render",    "ui.input",     "mail.smtp",     "mail.queue",
    "billing.invoice", "billing.tax", "search.index", "search.query", "storage.blob", "storage.quota", "report.pdf",
    "report.export",   "sync.peer",   "sync.merge",   "config",       "metrics",      "audit",         "backup",
    "updater",         "printer",     "scanner",      "license",      "plugin.host",
});

constexpr auto kWords = std::to_array<std::string_view>({
    "connection", "reset",      "by",        "peer",      "after",      "retries",     "timeout",  "while",
    "waiting",    "for",        "lock",      "on",        "table",      "user",        "request",  "failed",
    "accepted",   "rejected",   "started",   "stopped",   "finished",   "in",          "ms",       "bytes",
    "read",       "written",    "from",      "to",        "the",        "a",           "an",       "queue",
    "job",        "task",       "worker",    "thread",    "pool",       "exhausted",   "cache",    "miss",
    "hit",        "evicted",    "entry",     "entries",   "file",       "not",         "found",    "opened",
    "closed",     "permission", "denied",    "invalid",   "token",      "expired",     "session",  "created",
    "destroyed",  "retrying",   "backoff",   "seconds",   "handshake",  "certificate", "verify",   "ok",
    "error",      "warning",    "slow",      "query",     "took",       "rows",        "returned", "updated",
    "deleted",    "inserted",   "index",     "rebuilt",   "segment",    "merged",      "snapshot", "written",
    "checksum",   "mismatch",   "disk",      "full",      "quota",      "exceeded",    "limit",    "reached",
    "scheduled",  "skipped",    "duplicate", "message",   "delivered",  "bounced",     "invoice",  "paid",
    "overdue",    "report",     "exported",  "page",      "rendered",   "frame",       "dropped",  "input",
    "ignored",    "config",     "reloaded",  "value",     "changed",    "plugin",      "loaded",   "unloaded",
    "version",    "mismatch",   "update",    "available", "downloaded",
});

constexpr auto kAccentedWords = std::to_array<std::string_view>({
    "müller",
    "søren",
    "josé",
    "straße",
    "françois",
    "łódź",
    "čapek",
    "zoë",
    "åsa",
    "núñez",
});

constexpr auto kKeys = std::to_array<std::string_view>({"user", "id", "ms", "port", "rows", "attempt", "shard", "pid"});

constexpr auto kDirectories = std::to_array<std::string_view>({
    "/var/lib/app",
    "/srv/data",
    "/home/shared",
    "/tmp/spool",
    "/opt/plugins",
    "/etc/app",
    "/mnt/backup",
    "/var/log",
});

constexpr char kHexDigits[] = "0123456789abcdef";

// The first digit comes from 1 to 9, so a number has no leading zero and is never 0. The length is
// drawn before the digits, which makes short numbers far more common than a plain draw over the
// whole range would.
void appendNumber(std::string& out, Random& random, unsigned maxDigits)
{
    const auto digits = random.between(1, maxDigits);
    out.push_back(static_cast<char>('1' + random.below(9)));
    for (std::uint64_t d = 1; d < digits; ++d)
        out.push_back(static_cast<char>('0' + random.below(10)));
}

void appendHex(std::string& out, Random& random, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(kHexDigits[random.below(16)]);
}

void appendToken(std::string& out, Random& random)
{
    // The bounds are running totals: 68 % plain words, 2 % accented words, 12 % numbers, 6 % hex
    // strings, 6 % key=value pairs and 6 % paths.
    const auto roll = random.below(100);
    if (roll < 68) {
        out.append(kWords[random.below(kWords.size())]);
    } else if (roll < 70) {
        out.append(kAccentedWords[random.below(kAccentedWords.size())]);
    } else if (roll < 82) {
        appendNumber(out, random, 5);
    } else if (roll < 88) {
        appendHex(out, random, 8);
    } else if (roll < 94) {
        out.append(kKeys[random.below(kKeys.size())]);
        out.push_back('=');
        appendNumber(out, random, 4);
    } else {
        out.append(kDirectories[random.below(kDirectories.size())]);
        out.append("/data");
        appendNumber(out, random, 3);
    }
}

std::string_view pickLevel(Random& random)
{
    unsigned total = 0;
    for (const auto& level : kLevels)
        total += level.weight;
    // Each weight passed is taken off the roll. A roll of 60 is not below 55, so it becomes 5,
    // which is below 20 and picks DEBUG.
    auto roll = random.below(total);
    for (const auto& level : kLevels) {
        if (roll < level.weight)
            return level.name;
        roll -= level.weight;
    }
    // The roll starts below the total, so the loop has returned by now; this gives the function a
    // value on every path.
    return kLevels[0].name;
}

// The message with this number: the same text for the same seed and number.
// With its line break a line takes 60 to 160 bytes, about 85 on average:
// lengths lean towards the short end.
void appendMessage(std::string& out, std::uint64_t seed, std::uint64_t number)
{
    // The stream depends on the seed and the number alone, not on the line's position or on
    // earlier draws, so a repeat comes out byte for byte the same. Adding, removing or reordering
    // draws below changes the text of every corpus.
    Random random(Random::mix(seed ^ Random::mix(number + 0x5151)));
    const double roll = random.unit();
    // Cubing the roll pulls lengths down: 0.5 adds 12 bytes to the 59 and gives 71, while a roll
    // just under 1 adds 100 and gives 159. The target is a position in out, which may already hold
    // earlier lines.
    const auto target = out.size() + 59 + static_cast<std::size_t>(101.0 * roll * roll * roll);
    out.append(pickLevel(random));
    out.append(" [");
    out.append(kComponents[random.below(kComponents.size())]);
    out.append("] ");
    out.append(kWords[random.below(kWords.size())]);
    std::string token;
    for (;;) {
        // The token is built apart from the line, so one that would pass the target is dropped
        // whole; the first such token ends the loop.
        token.clear();
        appendToken(token, random);
        if (out.size() + 1 + token.size() > target)
            break;
        out.push_back(' ');
        out.append(token);
    }
    // Cannot wrap below zero: the opening with level, component and first word takes at most 35
    // bytes, less than 59, and the loop never passes the target.
    const auto gap = target - out.size();
    // Fills the line to its exact length. One missing byte becomes a full stop; a gap of 5 becomes
    // a space and 4 hex digits.
    if (gap == 1) {
        out.push_back('.');
    } else if (gap >= 2) {
        out.push_back(' ');
        appendHex(out, random, gap - 1);
    }
}

class LogsGenerator final : public LineGenerator {
public:
    explicit LogsGenerator(std::uint64_t seed) : m_seed(seed), m_random(seed) {}

    void appendLine(std::string& out) override
    {
        // A repeat needs an earlier message, so the first line is new without a draw; after that
        // the chance is even.
        if (m_messages.empty() || m_random.chance(0.5)) {
            m_messages.push_back(m_nextMessage);
            appendMessage(out, m_seed, m_nextMessage++);
            return;
        }
        // Frequent messages come back often, the rest now and then; a few
        // come back in capitals.
        const auto hot = std::max(std::min<std::size_t>(m_messages.size(), 20), m_messages.size() / 50);
        // The hot share is 20 messages or a fiftieth of them, whichever is more, but not above the
        // number there are: 10 messages give 10, 500 give 20 and 5000 give 100. The list runs from
        // oldest to newest, so the hot ones are the earliest.
        const auto earlier =
            m_random.chance(0.5) ? m_messages[m_random.below(hot)] : m_messages[m_random.below(m_messages.size())];
        if (m_random.chance(0.04)) {
            // The message is built in a scratch string because out may hold earlier lines, which
            // must keep their case. Folding gives the capitals the same key as the original, so
            // they add no distinct line.
            m_message.clear();
            appendMessage(m_message, m_seed, earlier);
            appendUpper(out, m_message);
        } else {
            appendMessage(out, m_seed, earlier);
        }
    }

    std::string_view lineBreak() const override { return "\n"; }

private:
    // Kept next to the generator's stream because each message is seeded from it afresh.
    std::uint64_t m_seed;
    Random m_random;
    std::uint64_t m_nextMessage = 0;
    // Numbers in order of first use. Repeats are not added, so the list grows with the new
    // messages only.
    std::vector<std::uint64_t> m_messages;
    std::string m_message;
};

} // namespace

std::unique_ptr<LineGenerator> makeLogsGenerator(std::uint64_t seed)
{
    return std::make_unique<LogsGenerator>(seed);
}

} // namespace bench
