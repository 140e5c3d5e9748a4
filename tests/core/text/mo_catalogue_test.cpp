/*
 * Builds the bytes of a compiled gettext catalogue in memory, then checks what is looked up in
 * them and which bytes are refused. MoBytes lays out the header, the two tables and the texts, so
 * a test gives only pairs of original and translation, and the broken inputs are made by damaging
 * its result. A text the catalogue lacks comes back as the English that was asked for.
 */
#include "core/text/mo_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text/exception.h"

namespace tidra {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The bytes msgfmt writes for entries (header first, as the empty original), in either byte order.
std::string MoBytes(Entries entries, bool big_endian = false) {
  // The format wants the originals sorted, so that a reader can use a binary search.
  std::sort(entries.begin(), entries.end());
  std::string bytes;
  const auto word = [&bytes, big_endian](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
      // For i from 0 to 3 the shift is 0, 8, 16, 24 in little-endian order and 24, 16, 8, 0 in
      // big-endian.
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      bytes += static_cast<char>((w >> shift) & 0xFF);
    }
  };
  const auto count = static_cast<std::uint32_t>(entries.size());
  // Seven words of four bytes come first, and each table entry is a length and an offset, 8 bytes.
  // With two entries the tables begin at 28 and 44 and the texts at 60.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t place = translations + 8 * count;
  word(0x950412DE);
  word(0);
  word(count);
  word(originals);
  word(translations);
  word(0);
  word(place);  // no hash table
  std::string texts;
  std::vector<std::uint32_t> table;
  for (const bool translated : {false, true}) {
    for (const auto& [original, translation] : entries) {
      const std::string& text = translated ? translation : original;
      // The length leaves out the closing zero byte but counts one that stands between plural
      // forms.
      table.push_back(static_cast<std::uint32_t>(text.size()));
      table.push_back(place + static_cast<std::uint32_t>(texts.size()));
      texts += text + '\0';
    }
  }
  for (const std::uint32_t w : table) word(w);
  return bytes + texts;
}

const std::string kJapaneseHeader = "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=1; plural=0;\n";

TEST(MoCatalogueTest, TranslatesWhatItHoldsAndGivesTheEnglishOfTheRest) {
  for (const bool big_endian : {false, true}) {
    const std::string bytes = MoBytes({{"", kJapaneseHeader},
                                       {"Usage: ", "使い方: "},
                                       {"no key %s in %s", "%2$s にキー %1$s はありません"},
                                       {"untranslated", ""},
                                       {"%s key\0%s keys"s, "キー %s 個"}},
                                      big_endian);
    const MoCatalogue catalogue(bytes);
    // Five entries went in; the header is not counted, the untranslated one is.
    EXPECT_EQ(catalogue.Size(), 4u);
    EXPECT_STREQ(catalogue.Translate("Usage: "), "使い方: ");
    EXPECT_STREQ(catalogue.Translate("no key %s in %s"), "%2$s にキー %1$s はありません");
    EXPECT_STREQ(catalogue.Translate("untranslated"), "untranslated");
    EXPECT_STREQ(catalogue.Translate("missing"), "missing");
    EXPECT_STREQ(catalogue.Translate(""), "");  // never the header
    // One form for every count, in a language with one.
    for (const unsigned long n : {0ul, 1ul, 2ul, 11ul}) {
      EXPECT_STREQ(catalogue.TranslatePlural("%s key", "%s keys", n), "キー %s 個") << n;
    }
    EXPECT_STREQ(catalogue.TranslatePlural("%s value", "%s values", 2), "%s values");
    // The singular is held with another plural, so the English plural is given.
    EXPECT_STREQ(catalogue.TranslatePlural("%s key", "%s other", 2), "%s other");
  }
}

TEST(MoCatalogueTest, ALanguageOfTwoFormsTakesTheSecondForAllButOne) {
  const std::string bytes = MoBytes({{"", "Plural-Forms: nplurals=2; plural=(n != 1);\n"},
                                     {"%s key\0%s keys"s, "%s Schlüssel\0%s Schlüssel*"s}});
  const MoCatalogue catalogue(bytes);
  // The header's n != 1 is 0 for one and 1 for other numbers, zero included, which is the index of
  // the expected form.
  EXPECT_STREQ(catalogue.TranslatePlural("%s key", "%s keys", 1), "%s Schlüssel");
  EXPECT_STREQ(catalogue.TranslatePlural("%s key", "%s keys", 0), "%s Schlüssel*");
  EXPECT_STREQ(catalogue.TranslatePlural("%s key", "%s keys", 5), "%s Schlüssel*");
}

TEST(MoCatalogueTest, RefusesBytesThatAreNoCatalogue) {
  const std::string good = MoBytes({{"", kJapaneseHeader}, {"a", "b"}});
  std::string no_magic = good;
  no_magic[0] = 'X';
  // Cuts off "b" and its zero byte, so the last translation lies past the end.
  std::string text_past_end = good.substr(0, good.size() - 2);
  std::string table_past_end = good;
  table_past_end[12] = '\x7F';  // the originals' table far beyond the bytes
  for (const std::string& bytes : {std::string("short"), no_magic, text_past_end, table_past_end}) {
    try {
      const MoCatalogue catalogue(bytes);
      // Unlike FAIL, this does not return, so the remaining inputs are still tried.
      ADD_FAILURE() << "taken: " << bytes.size() << " bytes";
    } catch (const Exception& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileFormat) << e.what();
    }
  }
}

}  // namespace
}  // namespace tidra
