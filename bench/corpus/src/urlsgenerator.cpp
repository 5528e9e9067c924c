// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/letters.h"
#include "corpus/linegenerator.h"
#include "corpus/random.h"
#include "corpus/urlpattern.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace bench {
namespace {

// A line with its LF takes 30 to 150 bytes.
constexpr std::size_t kShortestEntry = 29;
constexpr std::size_t kLongestEntry = 149;

// Web addresses make up this share of the entries, file paths the rest.
constexpr double kWebShare = 0.65;

// The share of lines that bring a new entry; the rest repeat earlier ones.
// Some new entries meet earlier ones by chance (popular pages and files), so
// a little over half is asked for to keep about half of the lines distinct.
constexpr double kNewEntryShare = 0.56;

// How a host is written. People type and paste the same host in all of these,
// so only a comparison that folds case sees one host.
enum class HostCase {
    Lower,         // www.example-shop.com
    Brand,         // www.Example-Shop.com
    ShoutedPrefix, // WWW.Example-Shop.com
    ShoutedName,   // www.EXAMPLE-SHOP.COM
    Upper,         // WWW.EXAMPLE-SHOP.COM
};

struct WeightedHostCase {
    HostCase hostCase;
    unsigned weight;
};

constexpr auto kHostCases = std::to_array<WeightedHostCase>({
    {HostCase::Lower, 50},
    {HostCase::Brand, 20},
    {HostCase::ShoutedPrefix, 10},
    {HostCase::ShoutedName, 12},
    {HostCase::Upper, 8},
});

// A host, in lower case, and the shape of the addresses on it.
struct Site {
    std::string_view subdomain;
    std::string_view name;
    std::string_view suffix;
    std::string_view path;
    unsigned weight;
};

constexpr auto kSites = std::to_array<Site>({
    {"www", "example-shop", "com", "/catalog/{dept}/{category}/{product}/item-{n6}?ref={ref}", 14},
    {"www", "example-shop", "com",
     "/catalog/{dept}/{category}/{product}/item-{n6}?ref={ref}&utm_source={source}&utm_campaign={slug}", 6},
    {"www", "example-shop", "com", "/search?q={slug}&page={n2}&sort={order}&lang={lang}", 4},
    {"docs", "example", "org", "/{docproduct}/{version}/{chapter}/{slug}.html", 8},
    {"docs", "example", "org", "/{docproduct}/{version}/{chapter}/{slug}.html#{slug}", 4},
    {"api", "example", "net", "/v{n1}/{resource}/{n7}/{subresource}?page={n2}&limit={limit}", 12},
    {"git", "example", "com", "/{user}/{repo}/blob/main/src/{module}/{stem}.{code}", 8},
    {"git", "example", "com", "/{user}/{repo}/commit/{x40}", 3},
    {"www", "example", "com", "/blog/{year}/{month}/{slug}", 10},
    {"static", "example-cdn", "net", "/assets/{x8}/{image}-{pixels}x{pixels}.{imagetype}", 8},
    {"news", "example", "org", "/{year}/{month}/{day}/{slug}", 8},
    {"wiki", "example", "org", "/wiki/{article}#{articlesection}", 3},
    {"wiki", "example", "org", "/w/index.php?title={article}&oldid={d9}#{articlesection}", 3},
    {"forum", "example-community", "org", "/t/{slug}/{n6}/{n2}", 6},
    {"mail", "example", "net", "/mail/{mailfolder}/message/{x16}?view=thread", 4},
    {"www", "example-outlet", "co.uk", "/shop/{category}/{product}?colour={colour}&size={clothing}", 4},
});

struct FilePath {
    std::string_view pattern;
    unsigned weight;
};

constexpr auto kFilePaths = std::to_array<FilePath>({
    {"/home/{user}/projects/{repo}/src/{module}/{stem}.{code}", 24},
    {"/home/{user}/projects/{repo}/build/{module}/CMakeFiles/{stem}.dir/{stem}.{code}.o", 8},
    {"/home/{user}/projects/{repo}/node_modules/{package}/dist/{stem}.min.js", 4},
    {"/home/{user}/Documents/{folder}/{slug}-{year}.{doc}", 10},
    {"/home/{user}/Downloads/{slug}-{n4}.{archive}", 6},
    {"/home/{user}/Pictures/{year}/{month}/IMG_{d4}.jpg", 6},
    {"/home/{user}/.cache/{app}/{x2}/{x16}", 5},
    {"/home/{user}/.config/{app}/{stem}.{code}", 4},
    {"/usr/share/doc/{package}/{docfile}", 3},
    {"/usr/share/icons/hicolor/{iconsize}/apps/{app}.png", 3},
    {"/usr/share/locale/{lang}/LC_MESSAGES/{app}.mo", 3},
    {"/var/log/{app}/{app}.log.{n1}.gz", 4},
    {"/srv/www/{site}/htdocs/{section}/{slug}.html", 8},
    {"/etc/{app}/conf.d/{d2}-{stem}.conf", 3},
    {"/var/lib/docker/overlay2/{x64}/diff/usr/lib/{package}/{stem}.so", 3},
});

template <typename Item, std::size_t N>
const Item& pickWeighted(Random& random, const std::array<Item, N>& items)
{
    unsigned total = 0;
    for (const auto& item : items)
        total += item.weight;
    auto roll = random.below(total);
    for (const auto& item : items) {
        if (roll < item.weight)
            return item;
        roll -= item.weight;
    }
    return items[0];
}

// Every word of the host name capitalised: example-shop becomes Example-Shop.
void appendBrand(std::string& out, std::string_view name)
{
    for (;;) {
        const auto hyphen = name.find('-');
        appendCased(out, name.substr(0, hyphen), CaseStyle::Capital);
        if (hyphen == std::string_view::npos)
            return;
        out.push_back('-');
        name.remove_prefix(hyphen + 1);
    }
}

void appendHost(std::string& out, const Site& site, HostCase hostCase)
{
    const bool upperPrefix = hostCase == HostCase::ShoutedPrefix || hostCase == HostCase::Upper;
    const bool upperName = hostCase == HostCase::ShoutedName || hostCase == HostCase::Upper;
    appendCased(out, site.subdomain, upperPrefix ? CaseStyle::Upper : CaseStyle::Lower);
    out.push_back('.');
    if (hostCase == HostCase::Brand || hostCase == HostCase::ShoutedPrefix)
        appendBrand(out, site.name);
    else
        appendCased(out, site.name, upperName ? CaseStyle::Upper : CaseStyle::Lower);
    out.push_back('.');
    appendCased(out, site.suffix, upperName ? CaseStyle::Upper : CaseStyle::Lower);
}

// The entry with this number: the same address or path for the same seed and
// number, its host written as hostCase asks (which draws nothing, so every
// casing of an entry is the same text once case is folded).
void appendEntry(std::string& out, std::uint64_t seed, std::uint64_t number, HostCase hostCase)
{
    Random random(Random::mix(seed ^ Random::mix(number + 0x75726c)));
    const auto start = out.size();
    for (;;) {
        if (random.chance(kWebShare)) {
            const Site& site = pickWeighted(random, kSites);
            out.append(random.chance(0.9) ? "https://" : "http://");
            appendHost(out, site, hostCase);
            appendPattern(out, site.path, random);
        } else {
            appendPattern(out, pickWeighted(random, kFilePaths).pattern, random);
        }
        const auto length = out.size() - start;
        if (length >= kShortestEntry && length <= kLongestEntry)
            return;
        out.resize(start);
    }
}

class UrlsGenerator final : public LineGenerator {
public:
    explicit UrlsGenerator(std::uint64_t seed) : m_seed(seed), m_random(seed) {}

    void appendLine(std::string& out) override
    {
        const auto hostCase = pickWeighted(m_random, kHostCases).hostCase;
        if (m_entries == 0 || m_random.chance(kNewEntryShare)) {
            appendEntry(out, m_seed, m_entries++, hostCase);
            return;
        }
        // Popular pages come back often, the rest now and then, each time
        // with its host cased afresh.
        const auto hot = std::max(std::min<std::uint64_t>(m_entries, 20), m_entries / 50);
        const auto earlier = m_random.chance(0.5) ? m_random.below(hot) : m_random.below(m_entries);
        appendEntry(out, m_seed, earlier, hostCase);
    }

    std::string_view lineBreak() const override { return "\n"; }

private:
    std::uint64_t m_seed;
    Random m_random;
    std::uint64_t m_entries = 0;
};

} // namespace

std::unique_ptr<LineGenerator> makeUrlsGenerator(std::uint64_t seed)
{
    return std::make_unique<UrlsGenerator>(seed);
}

} // namespace bench
