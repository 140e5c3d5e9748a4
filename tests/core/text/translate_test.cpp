#include "core/text/translate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tidra {
namespace {

TEST(FillTest, FillsPartsInOrderOrByNumber) {
  struct Case {
    const char* pattern;
    std::vector<std::string> args;
    std::string filled;
  };
  for (const Case& c : std::vector<Case>{
           {"no parts", {}, "no parts"},
           {"%s and %s", {"a", "b"}, "a and b"},
           {"%2$s にキー %1$s はありません", {"KEY", "PREFIX"}, "PREFIX にキー KEY はありません"},
           {"%1$s/pfx (--prefix %1$s/pfx)", {"/x"}, "/x/pfx (--prefix /x/pfx)"},
           {"100%% of %s", {"it"}, "100% of it"},
           // A part is inserted as it is: a % in it is no part of the pattern.
           {"%s, %s", {"%s", "b"}, "%s, b"},
           // What args lack, or what is no part, stays as written.
           {"%s and %s", {"a"}, "a and %s"},
           {"%3$s %d %", {"a"}, "%3$s %d %"},
           {"%0$s %12$s", {"a"}, "%0$s %12$s"},
       }) {
    std::vector<std::string_view> views(c.args.begin(), c.args.end());
    std::string filled;
    switch (views.size()) {
      case 0: filled = Fill(c.pattern, {}); break;
      case 1: filled = Fill(c.pattern, {views[0]}); break;
      default: filled = Fill(c.pattern, {views[0], views[1]}); break;
    }
    EXPECT_EQ(filled, c.filled) << c.pattern;
  }
}

// A catalogue of two texts, one of them with plural forms as in a language with three.
class TwoTexts : public Translator {
 public:
  const char* Translate(const char* english) const override {
    const auto it = texts_.find(english);
    return it == texts_.end() ? english : it->second;
  }
  const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const override {
    if (std::string(singular) != "%s key") return n == 1 ? singular : plural;
    return n == 1 ? "%s klucz" : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? "%s klucze" : "%s kluczy";
  }

 private:
  std::map<std::string, const char*> texts_{{"Usage: ", "使い方: "}};
};

TEST(TrTest, GivesEnglishUntilATranslatorIsInstalledAndAgainAfter) {
  EXPECT_STREQ(Tr("Usage: "), "Usage: ");
  EXPECT_STREQ(TrN("%s key", "%s keys", 1), "%s key");
  EXPECT_STREQ(TrN("%s key", "%s keys", 0), "%s keys");
  EXPECT_STREQ(TrN("%s key", "%s keys", 2), "%s keys");

  const TwoTexts translator;
  SetTranslator(&translator);
  EXPECT_STREQ(Tr("Usage: "), "使い方: ");
  EXPECT_STREQ(Tr("warning: "), "warning: ");  // not in the catalogue
  EXPECT_STREQ(TrN("%s key", "%s keys", 1), "%s klucz");
  EXPECT_STREQ(TrN("%s key", "%s keys", 3), "%s klucze");
  EXPECT_STREQ(TrN("%s key", "%s keys", 5), "%s kluczy");
  SetTranslator(nullptr);

  EXPECT_STREQ(Tr("Usage: "), "Usage: ");
}

}  // namespace
}  // namespace tidra
