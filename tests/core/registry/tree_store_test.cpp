// What the in-memory tree adds beyond the common store contract: Wine's order, links, names
// that code page 932 cannot hold, and the Unicode data behind the "A" interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/registry/memory_store.h"
#include "core/text/utf.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kHKCU = RootKeyValue(RegKey::HKEY_CURRENT_USER);

std::vector<std::string> SubkeyNames(RegistryStore& store, KeyHandle root, std::string_view path) {
  KeyHandle key = 0;
  std::vector<std::string> names;
  if (store.OpenKey(root, path, reg::kKeyRead, &key) != reg::kSuccess) return names;
  std::string name;
  for (std::uint32_t i = 0; store.EnumKey(key, i, &name) == reg::kSuccess; ++i) names.push_back(name);
  store.CloseKey(key);
  return names;
}

void MakeKey(RegistryStore& store, KeyHandle root, std::string_view path) {
  KeyHandle key = 0;
  ASSERT_EQ(store.CreateKey(root, path, reg::kKeyAllAccess, &key), reg::kSuccess) << path;
  store.CloseKey(key);
}

// A link as Wine stores it: the flag and the UTF-16LE target without a final zero.
void MakeLink(TreeStore& store, std::u16string_view at, std::u16string_view target) {
  RegNode& link = store.Ensure(at);
  link.is_link = true;
  std::string data;
  for (char16_t c : target) {
    data.push_back(static_cast<char>(c & 0xFF));
    data.push_back(static_cast<char>(c >> 8));
  }
  link.SetValue(u"SymbolicLinkValue", reg::kRegLink, data);
}

TEST(TreeStoreTest, SubkeysEnumerateInWineOrder) {
  MemoryStore store;
  for (const char* name : {"b", "ADODB.Command.6.0", "A", "_x", "ADODB.Command", "a1", "["}) {
    MakeKey(store, kHKLM, std::string("T\\") + name);
  }
  EXPECT_EQ(SubkeyNames(store, kHKLM, "T"),
            (std::vector<std::string>{"[", "_x", "A", "a1", "ADODB.Command", "ADODB.Command.6.0", "b"}));
}

// The child tree against a plain sorted map, through insertions, lookups in other cases and
// removals in random order: a wrong turn in the walk or a stale count shows here.
// Walking by position and finding in order take remembered places as shortcuts; a change of the
// children between two steps must never leave them pointing at the wrong child.
TEST(TreeStoreTest, PositionsAndLookupsStayRightWhileTheChildrenChange) {
  RegNode key;
  auto name = [](int i) {
    std::u16string n = u"c000";
    n[1] = static_cast<char16_t>(u'0' + i / 100);
    n[2] = static_cast<char16_t>(u'0' + i / 10 % 10);
    n[3] = static_cast<char16_t>(u'0' + i % 10);
    return n;
  };
  for (int i = 0; i < 100; ++i) key.AddChild(name(i));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(key.ChildAt(i).name, name(i));
  for (int i = 99; i >= 0; --i) EXPECT_EQ(key.ChildAt(i).name, name(i));
  EXPECT_EQ(key.ChildAt(50).name, name(50));
  key.AddChild(u"c0505");
  EXPECT_EQ(key.ChildAt(51).name, u"c0505");
  EXPECT_EQ(key.ChildAt(52).name, name(51));
  EXPECT_TRUE(key.RemoveChild(u"C052"));
  EXPECT_EQ(key.ChildAt(53).name, name(53));
  EXPECT_EQ(key.ChildAt(52).name, name(51));

  for (int i = 0; i < 20; ++i) ASSERT_NE(key.Child(name(i)), nullptr);
  EXPECT_TRUE(key.RemoveChild(name(19)));
  EXPECT_EQ(key.Child(name(19)), nullptr);
  ASSERT_NE(key.Child(name(20)), nullptr);
  EXPECT_EQ(key.Child(name(20))->name, name(20));
  EXPECT_EQ(key.Child(name(18))->name, name(18));
  EXPECT_EQ(key.Child(u"c0505")->name, u"c0505");
  EXPECT_EQ(key.Child(u"c052"), nullptr);
}

TEST(TreeStoreTest, ManyChildrenStayOrderedFoundAndCounted) {
  RegNode key;
  std::map<std::u16string, std::u16string> model;  // folded name -> first spelling
  std::mt19937 random(7);
  std::vector<std::u16string> names;
  for (int i = 0; i < 3000; ++i) {
    std::u16string name = u"Key";
    for (int n = random() % 6; n >= 0; --n) name += u"aAbB_\u00c4\u00e40"[random() % 8];
    names.push_back(name);
    key.AddChild(name);
    model.emplace(FoldRegName(name), name);
  }
  std::shuffle(names.begin(), names.end(), random);
  for (std::size_t i = 0; i < names.size(); i += 2) {
    std::u16string upper = names[i];
    for (char16_t& c : upper) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if (c == u'\u00e4') c = u'\u00c4';
    }
    const bool present = model.count(FoldRegName(upper)) > 0;
    EXPECT_EQ(key.RemoveChild(upper), present);
    model.erase(FoldRegName(upper));
  }
  ASSERT_EQ(key.ChildCount(), model.size());
  std::size_t rank = 0;
  for (const auto& [folded, spelling] : model) {
    EXPECT_EQ(key.ChildAt(rank++).name, spelling);
    const RegNode* found = key.Child(folded);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, spelling);
  }
  for (const std::u16string& name : names) {
    EXPECT_EQ(key.Child(name) != nullptr, model.count(FoldRegName(name)) > 0);
  }
}

TEST(TreeStoreTest, AValueKeepsItsFirstSpellingAndSameDataIsNoChange) {
  RegNode key;
  EXPECT_TRUE(key.SetValue(u"Mixed", reg::kRegDword, std::string("\1\0\0\0", 4)));
  EXPECT_TRUE(key.SetValue(u"", reg::kRegSz, std::string("x\0\0\0", 4)));
  EXPECT_FALSE(key.SetValue(u"MIXED", reg::kRegDword, std::string("\1\0\0\0", 4)));
  EXPECT_TRUE(key.SetValue(u"MIXED", reg::kRegBinary, std::string("\1\0\0\0", 4)));
  EXPECT_TRUE(key.SetValue(u"mixed", reg::kRegBinary, std::string("\1\0\0", 3)));
  ASSERT_EQ(key.Values().size(), 2u);
  EXPECT_EQ(key.Values()[0].name(), u"");
  const RegValue* mixed = key.Value(u"mIxEd");
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->name(), u"Mixed");
  EXPECT_EQ(mixed->type(), reg::kRegBinary);
  EXPECT_EQ(mixed->data(), std::string("\1\0\0", 3));

  // A copy owns its bytes; a value moved from is empty.
  RegValue copy = *mixed;
  key.RemoveValue(u"mixed");
  EXPECT_EQ(copy.name(), u"Mixed");
  EXPECT_EQ(copy.data(), std::string("\1\0\0", 3));
  RegValue moved = std::move(copy);
  EXPECT_EQ(moved.data(), std::string("\1\0\0", 3));
  EXPECT_TRUE(copy.name().empty() && copy.data().empty());  // NOLINT(bugprone-use-after-move)
}

// Setting values in bulk gives what setting them one by one gives, in any order, with names
// repeated in other spellings: the first spelling stays, the last type and data win.
TEST(TreeStoreTest, ValuesSetInBulkAreThoseSetOneByOne) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    RegNode one_by_one, bulk;
    for (int batch = 0; batch < 3; ++batch) {
      std::vector<RegValue> values;
      for (int n = random() % 12; n > 0; --n) {
        std::u16string name(1 + random() % 2, u'a');
        for (char16_t& c : name) c = u"aAbBcC\u00c4\u00e4"[random() % 8];
        const std::string data(1 + random() % 3, static_cast<char>('0' + random() % 10));
        values.emplace_back(name, reg::kRegBinary, data);
      }
      if (random() % 2) std::reverse(values.begin(), values.end());
      if (random() % 2) std::sort(values.begin(), values.end(), [](const RegValue& a, const RegValue& b) {
          return CompareRegNames(a.name(), b.name()) < 0;
        });
      for (const RegValue& v : values) one_by_one.SetValue(v.name(), v.type(), v.data());
      bulk.SetValues(std::move(values));
      ASSERT_EQ(bulk.Values(), one_by_one.Values()) << round;
    }
  }
}

TEST(TreeStoreTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  MemoryStore store;
  MakeKey(store, kHKLM, "Software\\MixedCase");
  MakeKey(store, kHKLM, "SOFTWARE\\mixedcase\\Child");
  EXPECT_EQ(SubkeyNames(store, kHKLM, "software"), std::vector<std::string>{"MixedCase"});
  // Full-width letters fold too: Ａ (0x82 0x60) and ａ (0x82 0x81) name one key.
  MakeKey(store, kHKLM, "W\\\x82\x60");
  KeyHandle key = 0;
  EXPECT_EQ(store.OpenKey(kHKLM, "W\\\x82\x81", reg::kKeyRead, &key), reg::kSuccess);
  store.CloseKey(key);
}

// Wine's own case mapping, not Unicode's: letters whose lower case does not map back to them
// (Kelvin sign, Ohm sign, dotted capital I, title-case DŽ) fold to nothing else, and long s is
// not s. Each pair is two keys and two values to Wine.
TEST(TreeStoreTest, NamesAreOneOnlyWhereWinesCaseMappingMakesThemOne) {
  struct Case {
    std::u16string a, b;
    bool same;
  };
  const Case cases[] = {
      {u"\u212a", u"k", false}, {u"\u0130", u"i", false}, {u"\u2126", u"\u03c9", false},
      {u"\u017f", u"s", false}, {u"\u01c5", u"\u01c6", false}, {u"\u01c4", u"\u01c6", true},
      {u"K", u"k", true},       {u"\u00c4", u"\u00e4", true}, {u"\u03a9", u"\u03c9", true},
      {u"\u10a0", u"\u2d00", true}, {u"\u13a0", u"\uab70", true},
  };
  for (const Case& c : cases) {
    RegNode key;
    key.AddChild(c.a);
    key.AddChild(c.b);
    EXPECT_EQ(key.ChildCount(), c.same ? 1u : 2u) << static_cast<unsigned>(c.a[0]);
    key.SetValue(c.a, reg::kRegDword, std::string(4, '\1'));
    key.SetValue(c.b, reg::kRegDword, std::string(4, '\2'));
    EXPECT_EQ(key.Values().size(), c.same ? 1u : 2u) << static_cast<unsigned>(c.a[0]);
  }
  // Order follows the folded units: the Ohm and Kelvin signs after Greek omega.
  RegNode key;
  for (std::u16string_view name : {u"\u212a", u"\u2126", u"\u03c9", u"k", u"\u0130", u"i"}) {
    key.AddChild(name);
  }
  std::u16string order;
  for (std::size_t i = 0; i < key.ChildCount(); ++i) order += key.ChildAt(i).name;
  EXPECT_EQ(order, u"ik\u0130\u03c9\u2126\u212a");
}

// The table against the one the installed Wine's server loads, unit by unit.
TEST(TreeStoreTest, TheCaseMappingIsTheInstalledWines) {
#ifdef _WIN32
  // The table is the same code on both systems; the Linux build compares it with Wine's file, which
  // a Windows program reaches only through a drive mapping that a prefix need not have.
  GTEST_SKIP() << "SKIPPED: the Linux build compares the table with Wine's l_intl.nls";
#endif
  std::ifstream in("/usr/share/wine/nls/l_intl.nls", std::ios::binary);
  if (!in) GTEST_SKIP() << "SKIPPED: Wine's l_intl.nls is not installed, so the table was not compared";
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto unit = [&bytes](std::size_t i) -> unsigned {
    return i * 2 + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i * 2]) |
                                          static_cast<unsigned char>(bytes[i * 2 + 1]) << 8
                                    : 0;
  };
  // An offset to the upper-case table, which is led by its size; then the lower-case table, led
  // by its size: a three-level trie of deltas.
  std::size_t offset = unit(0);
  offset += unit(offset);
  const std::size_t table = offset + 1;
  ASSERT_GT(unit(offset), 1u);
  int differences = 0;
  for (unsigned c = 0; c < 0x10000; ++c) {
    const unsigned delta = unit(table + unit(table + unit(table + (c >> 8)) + ((c >> 4) & 15)) + (c & 15));
    const char16_t wine = static_cast<char16_t>(c + delta);
    const char16_t ours = FoldRegName(std::u16string(1, static_cast<char16_t>(c)))[0];
    if (wine != ours && ++differences <= 10) ADD_FAILURE() << std::hex << "U+" << c;
  }
  EXPECT_EQ(differences, 0);
}

TEST(TreeStoreTest, LinksAreFollowedForOpenAndDelete) {
  MemoryStore store;
  MakeKey(store, kHKLM, "Real\\Zones\\Tokyo");
  MakeLink(store, u"\\REGISTRY\\Machine\\Alias", u"\\REGISTRY\\Machine\\Real\\Zones");

  EXPECT_EQ(SubkeyNames(store, kHKLM, "Alias"), std::vector<std::string>{"Tokyo"});

  // Deleting through the link removes the target's child, then the target; the link stays.
  EXPECT_EQ(store.DeleteKey(kHKLM, "Alias\\Tokyo"), reg::kSuccess);
  EXPECT_EQ(store.DeleteKey(kHKLM, "Alias"), reg::kSuccess);
  EXPECT_EQ(store.Find(u"\\REGISTRY\\Machine\\Real\\Zones"), nullptr);
  ASSERT_NE(store.Find(u"\\REGISTRY\\Machine\\Alias"), nullptr);
  KeyHandle key = 0;
  EXPECT_EQ(store.OpenKey(kHKLM, "Alias", reg::kKeyRead, &key), reg::kFileNotFound);
}

TEST(TreeStoreTest, ALinkLoopFailsInsteadOfRecursing) {
  MemoryStore store;
  MakeLink(store, u"\\REGISTRY\\Machine\\A", u"\\REGISTRY\\Machine\\B");
  MakeLink(store, u"\\REGISTRY\\Machine\\B", u"\\REGISTRY\\Machine\\A");
  KeyHandle key = 0;
  EXPECT_EQ(store.OpenKey(kHKLM, "A", reg::kKeyRead, &key), reg::kFileNotFound);
}

TEST(TreeStoreTest, AHandleToADeletedKeyOnlyCloses) {
  MemoryStore store;
  MakeKey(store, kHKLM, "Gone");
  KeyHandle key = 0;
  ASSERT_EQ(store.OpenKey(kHKLM, "Gone", reg::kKeyAllAccess, &key), reg::kSuccess);
  ASSERT_EQ(store.DeleteKey(kHKLM, "Gone"), reg::kSuccess);
  std::uint32_t subkeys = 0;
  std::string name;
  EXPECT_EQ(store.QueryInfoKey(key, &subkeys, nullptr), reg::kKeyDeleted);
  EXPECT_EQ(store.EnumValue(key, 0, &name), reg::kKeyDeleted);
  EXPECT_EQ(store.SetValue(key, "v", reg::kRegSz, std::string("x\0", 2)), reg::kKeyDeleted);
  EXPECT_EQ(store.CloseKey(key), reg::kSuccess);
  EXPECT_EQ(store.OpenHandleCount(), 0u);
}

TEST(TreeStoreTest, ANameCp932CannotHoldIsNeverMergedOrRenamed) {
  MemoryStore store;
  store.Ensure(u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Intl\\\U0001F30D");
  EXPECT_EQ(SubkeyNames(store, kHKCU, "Intl").size(), 1u);
  const std::string shown = SubkeyNames(store, kHKCU, "Intl")[0];
  EXPECT_NE(shown.find('?'), std::string::npos);

  // Opening or deleting by the text the "A" interface shows fails; the key stays.
  KeyHandle key = 0;
  EXPECT_EQ(store.OpenKey(kHKCU, "Intl\\" + shown, reg::kKeyRead, &key), reg::kFileNotFound);
  EXPECT_NE(store.DeleteKey(kHKCU, "Intl\\" + shown), reg::kSuccess);
  // A key really named with question marks is a different key.
  MakeKey(store, kHKCU, "Intl\\" + shown);
  EXPECT_EQ(SubkeyNames(store, kHKCU, "Intl").size(), 2u);
  EXPECT_NE(store.Find(u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Intl\\\U0001F30D"), nullptr);
}

TEST(TreeStoreTest, StringsAreUnicodeInsideAndCp932Outside) {
  MemoryStore store;
  KeyHandle key = 0;
  ASSERT_EQ(store.CreateKey(kHKCU, "Strings", reg::kKeyAllAccess, &key), reg::kSuccess);
  const std::string hyo("\x95\x5C", 2);  // 表 in cp932; its second byte is a backslash
  ASSERT_EQ(store.SetValue(key, hyo, reg::kRegSz, hyo + '\0'), reg::kSuccess);
  const RegValue* stored = store.Find(u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Strings")->Value(u"\u8868");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->data(), std::string("\x68\x88\0\0", 4));
  std::uint32_t type = 0;
  std::string data;
  ASSERT_EQ(store.QueryValue(key, hyo, &type, &data), reg::kSuccess);
  EXPECT_EQ(type, reg::kRegSz);
  EXPECT_EQ(data, hyo + '\0');
  store.CloseKey(key);
}

TEST(TreeStoreTest, PredefinedRootsMapIntoTheNamespace) {
  MemoryStore store;
  KeyHandle root_key = 0;
  ASSERT_EQ(store.OpenKey(0x80000002, "", reg::kKeyAllAccess, &root_key), reg::kSuccess);
  store.CloseKey(root_key);
  MakeKey(store, 0x80000000, "CLSID\\{x}");  // HKEY_CLASSES_ROOT
  EXPECT_NE(store.Find(u"\\REGISTRY\\Machine\\Software\\Classes\\CLSID\\{x}"), nullptr);
  MakeKey(store, 0x80000003, ".Default\\Control Panel");  // HKEY_USERS
  EXPECT_NE(store.Find(u"\\REGISTRY\\User\\.Default\\Control Panel"), nullptr);
  KeyHandle key = 0;
  for (KeyHandle root : {0x80000004u, 0x80000006u}) {
    EXPECT_NE(store.CreateKey(root, "X", reg::kKeyAllAccess, &key), reg::kSuccess);
  }
}

// Values a store leaves undecoded come from their source once, at their first use by whatever
// reads or changes them, and a source that fails leaves them to be asked for again.
class CountingSource : public ValueSource {
 public:
  std::vector<RegValue> DecodeValues(const RegNode&) const override {
    ++calls;
    if (fail) throw Exception("cannot decode");
    return {RegValue(u"b", reg::kRegDword, std::string_view("\x02\0\0\0", 4)),
            RegValue(u"A", reg::kRegSz, std::string_view("a\0", 2)),
            RegValue(u"a", reg::kRegSz, std::string_view("z\0", 2))};
  }
  bool MayHold(const RegNode&, std::u16string_view name) const override { return name != lacks; }
  mutable int calls = 0;
  bool fail = false;
  std::u16string lacks;  // a name the source knows it does not hold
};

TEST(TreeStoreTest, UndecodedValuesComeFromTheirSourceOnceAtFirstUse) {
  const std::vector<std::function<void(RegNode&)>> first_uses = {
      [](RegNode& k) { EXPECT_EQ(k.Values().size(), 2u); },
      [](RegNode& k) { EXPECT_EQ(k.Value(u"A")->data(), std::string_view("z\0", 2)); },
      [](RegNode& k) { EXPECT_TRUE(k.RemoveValue(u"B")); },
      [](RegNode& k) { EXPECT_FALSE(k.SetValue(u"a", reg::kRegSz, std::string_view("z\0", 2))); },
      [](RegNode& k) { k.SetValues({RegValue(u"c", reg::kRegNone, "")}); },
  };
  for (std::size_t i = 0; i < first_uses.size(); ++i) {
    SCOPED_TRACE(i);
    CountingSource source;
    RegNode key;
    key.SetValueSource(&source);
    EXPECT_EQ(source.calls, 0);
    first_uses[i](key);
    EXPECT_EQ(source.calls, 1);
    EXPECT_TRUE(key.ValuesDecoded());
    key.Values();
    EXPECT_EQ(source.calls, 1);
    // The spelling of the first of a name, the data of the last.
    EXPECT_EQ(key.Value(u"a")->name(), u"A");
  }
  // A name the source surely lacks is looked up and removed without decoding anything.
  CountingSource lacking;
  lacking.lacks = u"gone";
  RegNode lacking_key;
  lacking_key.SetValueSource(&lacking);
  EXPECT_EQ(lacking_key.Value(u"gone"), nullptr);
  EXPECT_FALSE(lacking_key.RemoveValue(u"gone"));
  EXPECT_EQ(lacking.calls, 0);
  EXPECT_NE(lacking_key.Value(u"b"), nullptr);
  EXPECT_EQ(lacking.calls, 1);
  CountingSource failing;
  failing.fail = true;
  RegNode key;
  key.SetValueSource(&failing);
  EXPECT_THROW(key.Values(), Exception);
  EXPECT_FALSE(key.ValuesDecoded());
  failing.fail = false;
  EXPECT_EQ(key.Values().size(), 2u);
}

// Memory that counts the chunks it hands out and takes back.
class CountingMemory : public ChunkMemory {
 public:
  void* Allocate(std::size_t size) override {
    void* chunk = ::operator new(size);
    chunks.emplace(chunk, size);
    bytes += size;
    return chunk;
  }
  void Free(void* chunk, std::size_t size) override {
    const auto it = chunks.find(chunk);
    ASSERT_NE(it, chunks.end());
    EXPECT_EQ(it->second, size);
    ::operator delete(chunk);
    chunks.erase(it);
  }
  std::map<void*, std::size_t> chunks;
  std::size_t bytes = 0;
};

// A store given memory for its keys takes every key's memory from it, in few chunks, takes no
// more for keys that exist already, and gives all of it back when it goes.
TEST(TreeStoreTest, KeysTakeTheMemoryTheStoreIsGiven) {
  CountingMemory memory;
  auto store = std::make_unique<TreeStore>(std::u16string(TreeStore::kDefaultUserSid), &memory);
  const std::u16string long_name(1 << 21, u'k');  // a key longer than a chunk
  store->Ensure(u"\\REGISTRY\\Machine\\" + long_name);
  auto ensure_all = [&store] {
    for (int i = 0; i < 20000; ++i) {
      store->Ensure(u"\\REGISTRY\\Machine\\Software\\" + Utf8ToUtf16(std::to_string(i)));
    }
  };
  ensure_all();
  const std::size_t bytes = memory.bytes;
  EXPECT_GE(bytes, std::size_t{20000} * sizeof(RegNode) + long_name.size() * 2);
  EXPECT_LE(memory.chunks.size(), 3u);
  for (const auto& [chunk, size] : memory.chunks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % alignof(std::max_align_t), 0u);
  }
  ensure_all();
  EXPECT_EQ(memory.bytes, bytes);
  store.reset();
  EXPECT_TRUE(memory.chunks.empty());
}

}  // namespace
}  // namespace tidra
