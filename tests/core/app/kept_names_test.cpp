// tidra-cli's check of the kept time zone and country: which names are close, and when a kept
// name counts as naming nothing.

#include "core/app/kept_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/memory_store.h"
#include "testing/registry_tree.h"

namespace tidra {
namespace {

using ::testing::ElementsAreArray;
using testing::BuildTree;
using testing::J;
using testing::Under;

struct CloseCase {
  const char* name;
  std::string wanted;  // UTF-8 here, cp932 to the function
  std::string suffix;
  // Expected names in the order returned, UTF-8 like wanted.
  std::vector<std::string> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseNamesTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseNamesTest, AreFewEditsAwayClosestFirst) {
  // The order matters, as names equally close come back in it. ASCII names have the same bytes in
  // cp932, so only the kanji one goes through J.
  const std::vector<std::string> names = {
      "Tokyo Standard Time", "Tonga Standard Time", "Tomsk Standard Time", "Pacific Standard Time",
      "SA Eastern Standard Time", "Eastern Standard Time", "US Eastern Standard Time", "UTC",
      "GMT Standard Time", J("東京"), "299", "599", "993", "998", "81"};
  std::vector<std::string> expected;
  for (const std::string& name : GetParam().close) expected.push_back(J(name));
  EXPECT_THAT(CloseNames(J(GetParam().wanted), GetParam().suffix, names),
              ElementsAreArray(expected));
}

// At least one edit is allowed however short the name: "UTD" gets one and reaches "UTC", while "U"
// is two away. "Pacfci" gets two of its six, enough for "Pacific" only if swapping neighbours is
// one edit: a missing i, then ci for ic. Characters count, not bytes: 東北 and 東京 differ in one
// character but in two cp932 bytes. "999" is one edit from four names, and the limit of three
// drops "998", the last in the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseNamesTest,
    ::testing::Values(
        // A third of the characters may differ, the " Standard Time" of the name not counted.
        CloseCase{"OneLetterOff", "Tokio Standard Time", " Standard Time", {"Tokyo Standard Time"}},
        CloseCase{"WithoutTheSuffix", "Tokio", " Standard Time", {"Tokyo Standard Time"}},
        CloseCase{"SuffixInOtherCase", "TOKIO STANDARD TIME", " Standard Time",
                  {"Tokyo Standard Time"}},
        CloseCase{"TwoOfSix", "Pacfci", " Standard Time", {"Pacific Standard Time"}},
        CloseCase{"TwoOfFourIsTooFar", "Tonk", " Standard Time", {}},
        // A typo in the suffix: the whole name counts, so more come near; three at most.
        CloseCase{"TypoInTheSuffix", "Eastern Standard Tme", " Standard Time",
                  {"Eastern Standard Time", "SA Eastern Standard Time", "US Eastern Standard Time"}},
        CloseCase{"OneCharacterStillAllowsOne", "U", " Standard Time", {}},
        CloseCase{"ShortName", "UTD", " Standard Time", {"UTC"}},
        CloseCase{"DoubleByte", "東北", " Standard Time", {"東京"}},
        CloseCase{"NothingNear", "Nowhere", " Standard Time", {}},
        // Equally close in list order, then farther ones.
        CloseCase{"Numbers", "999", "", {"299", "599", "993"}},
        CloseCase{"NoSuffix", "Tokio", "", {}},
        CloseCase{"LengthCounts", "8", "", {"81"}}));

// The zones and countries are the subkeys of these two keys, and the tests put them there with
// Under.
constexpr char kZones[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
constexpr char kCountries[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

struct FoundCase {
  const char* name;
  // Unset means that the zone is not asked about; country works the same way.
  std::optional<std::string> zone;
  std::optional<std::int32_t> country;
  std::optional<std::string> said;  // nullopt: both name a key
};

void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

class KeptNameNotFoundTest : public ::testing::TestWithParam<FoundCase> {};

// The expected text is compared as UTF-8, though the zone goes in as cp932, so the function has to
// convert the names it quotes.
TEST_P(KeptNameNotFoundTest, NamesWhatIsNotThere) {
  MemoryStore store;
  BuildTree(store, Under(kZones, {"Tokyo Standard Time", "GMT Standard Time", J("東京")}));
  BuildTree(store, Under(kCountries, {"1", "081", "44", "abc"}));
  const FoundCase& c = GetParam();
  // Owns the cp932 bytes that zone_view points into, so it must outlive the call below.
  std::optional<std::string> zone;
  if (c.zone) zone = J(*c.zone);
  const std::optional<std::string_view> zone_view =
      zone ? std::optional<std::string_view>(*zone) : std::nullopt;
  EXPECT_EQ(KeptNameNotFound(store, zone_view, c.country), c.said);
  // A key handle left open on some path, found or not, would show here.
  EXPECT_EQ(store.OpenHandleCount(), 0u);
}

// "tokyo" is found because case is ignored and " Standard Time" may be left off. Country 81
// matches the key "081" by its number, and the key "abc" is passed over without an error. For
// country 4, "1" and "44" are each one edit away. With both names wrong, the message speaks of the
// zone alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptNameNotFoundTest,
    ::testing::Values(
        FoundCase{"BothThere", "Tokyo Standard Time", 44, std::nullopt},
        FoundCase{"NeitherAsked", std::nullopt, std::nullopt, std::nullopt},
        FoundCase{"ZoneWithStandardTime", "tokyo", std::nullopt, std::nullopt},
        FoundCase{"ZoneInKanji", "東京", std::nullopt, std::nullopt},
        FoundCase{"CountryAsIntegerText", std::nullopt, 81, std::nullopt},
        FoundCase{"GmtIsNoExcuse", "Mars", std::nullopt, "no time zone \"Mars\""},
        FoundCase{"ZoneClose", "Tokio", std::nullopt,
                  "no time zone \"Tokio\"; close: \"Tokyo Standard Time\""},
        FoundCase{"ZoneInKanjiClose", "東北", std::nullopt, "no time zone \"東北\"; close: \"東京\""},
        FoundCase{"ZoneUntrimmed", " Tokyo Standard Time", std::nullopt,
                  "no time zone \" Tokyo Standard Time\"; close: \"Tokyo Standard Time\""},
        FoundCase{"Country", std::nullopt, 4, "no country 4; close: \"1\", \"44\""},
        FoundCase{"ZoneFirst", "Mars", 999, "no time zone \"Mars\""},
        FoundCase{"CountryAfterAGoodZone", "Tokyo", 999, "no country 999"}));

// With no list to check against, a name cannot be called wrong, so even "Mars" and 999 give no
// message.
TEST(KeptNameNotFoundTest, AMissingOrEmptyListIsNoError) {
  MemoryStore store;
  EXPECT_EQ(KeptNameNotFound(store, "Mars", 999), std::nullopt);
  // Now both keys exist but have no subkeys, which must count the same as missing keys.
  BuildTree(store, {kZones, kCountries});
  EXPECT_EQ(KeptNameNotFound(store, "Mars", 999), std::nullopt);
  EXPECT_EQ(store.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace tidra
