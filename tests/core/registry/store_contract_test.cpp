// The store contract (core/registry/store.h) and what TRegistry relies on of it: one table of cases,
// run against every store. A store joins by adding its factory to StoreFactories(), or to
// SystemStoreFactories() when it is one of a system's backend.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/registry/forwarding_store.h"
#include "core/registry/memory_store.h"
#include "core/registry/store.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"
#include "tests/core/registry/store_factory.h"

namespace tidra {
namespace {

// Runs each case of kCases against a new store from each factory, with one test for each pair. A
// case works through the RegistryStore interface, so it holds for an in-memory store and a
// system's store alike. What that interface can't arrange, such as refusing access, comes from the
// factory's hooks, and a case that needs an empty hook skips itself or leaves out that part. The
// small helpers above the table create, open and list keys and report failures on the way. Cases
// reuse key names such as Real\Zones and P freely, which works because no store is shared between
// tests.
constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kHKCU = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kHKU = RootKeyValue(RegKey::HKEY_USERS);
// The user whose hive HKEY_CURRENT_USER is, in the stores made here.
constexpr const char* kUserSid = "S-1-5-21-0-0-0-1000";

// A store whose only writes are the A functions: the wide writes are the interface's defaults,
// over an in-memory store.
struct MemoryHolder {
  // Sits in a base class of its own so that it can be constructed before ForwardingStore, which is
  // handed a reference to it.
  MemoryStore memory;
};
// Bases are constructed in the order written here and destroyed in reverse. MemoryHolder must stay
// first, or ForwardingStore would receive a store that does not exist yet and would outlive it at
// the end.
class NarrowWritesStore : private MemoryHolder, public ForwardingStore {
 public:
  NarrowWritesStore() : ForwardingStore(memory) {}
  // The qualified call skips virtual dispatch and so goes past ForwardingStore's own version to
  // the interface's default. Calling without the qualifier would call this function again without
  // end.
  RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                       KeyHandle* result) override {
    return RegistryStore::CreateKeyW(base, subkey, access, result);
  }
  RegStatus SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                      std::string_view data) override {
    return RegistryStore::SetValueW(key, name, type, data);
  }
  RegStatus DeleteValueW(KeyHandle key, std::u16string_view name) override {
    return RegistryStore::DeleteValueW(key, name);
  }
};

// After the name and the maker come three hooks: refuse full access, make a link, and make a key
// whose name cp932 cannot hold. An empty hook means that the store can't do this on demand.
std::vector<StoreFactory> StoreFactories() {
  std::vector<StoreFactory> factories = {
      {"Memory", [] { return std::make_unique<MemoryStore>(); },
       [](RegistryStore& s, KeyHandle root, std::string_view path) {
         // The cast holds because a hook is called with a store that the same factory made; the
         // test passes the two together.
         static_cast<MemoryStore&>(s).DenyFullAccess(root, path);
       },
       MakeTreeLink, MakeTreeWideKey},
      {"NarrowWrites", [] { return std::make_unique<NarrowWritesStore>(); }, {}, {}, {}},
  };
  // The elements are moved out of the returned list, which is used for nothing else.
  for (StoreFactory& factory : SystemStoreFactories()) factories.push_back(std::move(factory));
  return factories;
}

// The A functions take cp932 bytes, while the literals in this file are UTF-8, so names and texts
// that are not ASCII pass through here.
std::string J(std::string_view utf8) { return Utf8ToCp932(utf8); }

// The caller owns the handle and closes it. A failure is recorded and 0 is returned; a fatal
// assertion can't be used in a function that returns a value.
KeyHandle Create(RegistryStore& s, KeyHandle base, std::string_view path) {
  KeyHandle key = 0;
  EXPECT_EQ(s.CreateKey(base, path, reg::kKeyAllAccess, &key), reg::kSuccess) << path;
  return key;
}

// For keys that just have to exist. Missing parents are made as well, and no handle stays open.
void MakeKey(RegistryStore& s, KeyHandle base, std::string_view path) {
  s.CloseKey(Create(s, base, path));
}

// Gives just the status and closes what it opened. The default asks for full access, so a key that
// permits reading alone reports a refusal unless kKeyRead is passed.
RegStatus TryOpen(RegistryStore& s, KeyHandle base, std::string_view path,
                  std::uint32_t access = reg::kKeyAllAccess) {
  KeyHandle key = 0;
  const RegStatus status = s.OpenKey(base, path, access, &key);
  if (status == reg::kSuccess) s.CloseKey(key);
  return status;
}

// Any status other than success ends the loop, so a handle to a deleted key gives the same empty
// list as a key without subkeys. Cases that care about the difference check the status of EnumKey
// themselves.
std::vector<std::string> Subkeys(RegistryStore& s, KeyHandle key) {
  std::vector<std::string> names;
  std::string name;
  for (std::uint32_t i = 0; s.EnumKey(key, i, &name) == reg::kSuccess; ++i) names.push_back(name);
  return names;
}

// Lists the names alone, with the unnamed value as "". It stops on any failure, just as Subkeys
// does.
std::vector<std::string> Values(RegistryStore& s, KeyHandle key) {
  std::vector<std::string> names;
  std::string name;
  for (std::uint32_t i = 0; s.EnumValue(key, i, &name) == reg::kSuccess; ++i) {
    names.push_back(name);
  }
  return names;
}

// Opens a link as the link and not as its target, when the link is the last part of the path. The
// caller closes the handle.
RegStatus OpenItself(RegistryStore& s, KeyHandle base, std::string_view path, KeyHandle* key,
                     std::uint32_t access = reg::kKeyAllAccess) {
  return s.OpenKeyNoFollow(base, path, access, key);
}

// A failed query is recorded and then reads as "no link".
bool IsLink(RegistryStore& s, KeyHandle key) {
  bool is_link = false;
  EXPECT_EQ(s.QueryIsLink(key, &is_link), reg::kSuccess);
  return is_link;
}

// Adds the terminating zero, which counts as part of the stored data: "x" is stored as two bytes.
RegStatus SetSz(RegistryStore& s, KeyHandle key, std::string_view name, std::string text) {
  text.push_back('\0');
  return s.SetValue(key, name, reg::kRegSz, text);
}

// The lambdas capture nothing and so convert to the plain function pointer. The factory is passed
// along for its hooks.
struct ContractCase {
  const char* name;
  void (*run)(RegistryStore& s, const StoreFactory& factory);
};

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores. An ASSERT or a skip inside a case leaves the lambda, which ends the test
// because nothing follows the call.
const ContractCase kCases[] = {
    {"RootsOpenAsHandlesOfTheirOwn",
     [](RegistryStore& s, const StoreFactory&) {
       for (KeyHandle root : {kHKLM, kHKCU}) {
         KeyHandle a = 0;
         KeyHandle b = 0;
         // An empty subkey means the base itself. Creating comes first, so the open after it
         // doesn't depend on a new store having the hive already.
         ASSERT_EQ(s.CreateKey(root, "", reg::kKeyAllAccess, &b), reg::kSuccess);
         ASSERT_EQ(s.OpenKey(root, "", reg::kKeyAllAccess, &a), reg::kSuccess);
         // Were the root constant itself handed back, closing the result would mean closing a
         // root.
         EXPECT_NE(a, root);
         EXPECT_NE(a, b);
         EXPECT_EQ(s.CloseKey(a), reg::kSuccess);
         EXPECT_EQ(s.CloseKey(b), reg::kSuccess);
         EXPECT_NE(s.CloseKey(a), reg::kSuccess);  // closed once only
       }
     }},
    {"OpeningTheBaseGivesAHandleThatOutlivesIt",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Base");
       KeyHandle again = 0;
       ASSERT_EQ(s.OpenKey(key, "", reg::kKeyAllAccess, &again), reg::kSuccess);
       EXPECT_NE(again, key);
       s.CloseKey(key);
       // The write goes through the second handle after the first was closed, which shows that the
       // two do not share a lifetime.
       EXPECT_EQ(SetSz(s, again, "v", "x"), reg::kSuccess);
       EXPECT_EQ(s.CloseKey(again), reg::kSuccess);
     }},
    {"OpenOfAMissingKeyFails",
     [](RegistryStore& s, const StoreFactory&) {
       MakeKey(s, kHKLM, "Present");
       EXPECT_EQ(TryOpen(s, kHKLM, "Absent"), reg::kFileNotFound);
       // A gap in the middle of the path gives the same status as a missing last key, so callers
       // have one code to test for.
       EXPECT_EQ(TryOpen(s, kHKLM, "Present\\Absent\\Deeper"), reg::kFileNotFound);
     }},
    {"CreateMakesEveryMissingKeyAndOpensAnExistingOne",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle c = Create(s, kHKLM, "A\\B\\C");
       EXPECT_EQ(SetSz(s, c, "v", "1"), reg::kSuccess);
       s.CloseKey(c);
       const KeyHandle again = Create(s, kHKLM, "A\\B\\C");
       // The value written through the first handle is still there: the second create opened the
       // key and did not replace it.
       EXPECT_EQ(Values(s, again), std::vector<std::string>{"v"});
       s.CloseKey(again);
       KeyHandle a = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "A", reg::kKeyAllAccess, &a), reg::kSuccess);
       // Both start at a number that is not expected, so a store that leaves an output unwritten
       // is caught, even where 0 is the right answer.
       std::uint32_t subkeys = 9, values = 9;
       EXPECT_EQ(s.QueryInfoKey(a, &subkeys, &values), reg::kSuccess);
       EXPECT_EQ(subkeys, 1u);
       EXPECT_EQ(values, 0u);
       s.CloseKey(a);
     }},
    {"NamesCompareWithoutLetterCaseAndKeepTheirSpelling",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Mixed\\Case");
       EXPECT_EQ(TryOpen(s, kHKLM, "MIXED\\case"), reg::kSuccess);
       KeyHandle mixed = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "mixed", reg::kKeyAllAccess, &mixed), reg::kSuccess);
       // The key was opened as "mixed" and looked up as "case", yet the listing gives the spelling
       // used at creation.
       EXPECT_EQ(Subkeys(s, mixed), std::vector<std::string>{"Case"});
       s.CloseKey(mixed);
       EXPECT_EQ(SetSz(s, key, "Val", "1"), reg::kSuccess);
       EXPECT_EQ(SetSz(s, key, "VAL", "2"), reg::kSuccess);
       // Just the count is checked, because the case does not settle which of the two spellings a
       // rewritten value keeps.
       EXPECT_EQ(Values(s, key).size(), 1u);
       std::uint32_t type = 0;
       std::string data;
       EXPECT_EQ(s.QueryValue(key, "val", &type, &data), reg::kSuccess);
       // The length 2 takes in the literal's own terminating zero, which matches what SetSz
       // stored.
       EXPECT_EQ(data, std::string("2", 2));
       EXPECT_EQ(s.DeleteValue(key, "vAL"), reg::kSuccess);
       EXPECT_TRUE(Values(s, key).empty());
       s.CloseKey(key);
     }},
    {"NamesEnumerateSortedAsWineKeepsThem",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Order");
       for (const char* name : {"b", "AB", "a_x", "a", "["}) MakeKey(s, key, name);
       // The order is that of the names in lower case. '[' is 0x5B and '_' is 0x5F, both below 'a'
       // at 0x61, so "[" comes first and "a_x" before "ab". Folding to upper case would put "AB"
       // before "A_X" and "[" last.
       EXPECT_EQ(Subkeys(s, key), (std::vector<std::string>{"[", "a", "a_x", "AB", "b"}));
       for (const char* name : {"zeta", "", "Alpha", "a"}) EXPECT_EQ(SetSz(s, key, name, "x"), 0);
       // The empty name sorts before the others, so the unnamed value has index 0 whenever it
       // exists.
       EXPECT_EQ(Values(s, key), (std::vector<std::string>{"", "a", "Alpha", "zeta"}));
       s.CloseKey(key);
     }},
    {"CountsAndIndexesCoverDirectChildrenOnly",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Count");
       // Makes two keys, but just One is a direct child of Count, so the total below is 2 and not
       // 3.
       MakeKey(s, key, "One\\Deeper");
       MakeKey(s, key, "Two");
       EXPECT_EQ(SetSz(s, key, "v", "x"), reg::kSuccess);
       std::uint32_t subkeys = 0, values = 0;
       ASSERT_EQ(s.QueryInfoKey(key, &subkeys, &values), reg::kSuccess);
       EXPECT_EQ(subkeys, 2u);
       EXPECT_EQ(values, 1u);
       std::string name;
       // Two subkeys have the indexes 0 and 1, so 2 is the first index past the end. Loops over a
       // key rely on this status to stop.
       EXPECT_EQ(s.EnumKey(key, 2, &name), reg::kNoMoreItems);
       EXPECT_EQ(s.EnumValue(key, 1, &name), reg::kNoMoreItems);
       s.CloseKey(key);
     }},
    {"DeleteKeyRefusesAKeyWithSubkeysAndTakesItsValues",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle p = Create(s, kHKLM, "P");
       MakeKey(s, p, "C");
       EXPECT_EQ(SetSz(s, p, "v", "x"), reg::kSuccess);
       s.CloseKey(p);
       // The refusal is kAccessDenied, the same status as for a locked key, so the status alone
       // does not tell a caller which of the two it met.
       EXPECT_EQ(s.DeleteKey(kHKLM, "P"), reg::kAccessDenied);
       EXPECT_EQ(TryOpen(s, kHKLM, "P\\C"), reg::kSuccess);
       EXPECT_EQ(s.DeleteKey(kHKLM, "p\\c"), reg::kSuccess);
       // P still holds the value v. Values don't stand in the way of deletion; subkeys do.
       EXPECT_EQ(s.DeleteKey(kHKLM, "P"), reg::kSuccess);
       EXPECT_EQ(TryOpen(s, kHKLM, "P"), reg::kFileNotFound);
       EXPECT_EQ(s.DeleteKey(kHKLM, "P"), reg::kFileNotFound);
       // A key made again under the old name starts empty.
       const KeyHandle again = Create(s, kHKLM, "P");
       // Values left behind by the deleted key would come back to life here.
       EXPECT_TRUE(Values(s, again).empty());
       s.CloseKey(again);
     }},
    {"AHandleToADeletedKeyCanOnlyBeClosed",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Doomed");
       EXPECT_EQ(SetSz(s, key, "v", "x"), reg::kSuccess);
       // An open handle does not prevent the deletion; the key goes at once and the handle is left
       // pointing at nothing.
       ASSERT_EQ(s.DeleteKey(kHKLM, "Doomed"), reg::kSuccess);
       std::uint32_t n = 0, m = 0;
       std::string text;
       std::uint32_t type = 0;
       KeyHandle sub = 0;
       EXPECT_EQ(s.QueryInfoKey(key, &n, &m), reg::kKeyDeleted);
       EXPECT_EQ(s.EnumKey(key, 0, &text), reg::kKeyDeleted);
       EXPECT_EQ(s.EnumValue(key, 0, &text), reg::kKeyDeleted);
       EXPECT_EQ(s.QueryValue(key, "v", &type, &text), reg::kKeyDeleted);
       EXPECT_EQ(SetSz(s, key, "v", "y"), reg::kKeyDeleted);
       EXPECT_EQ(s.DeleteValue(key, "v"), reg::kKeyDeleted);
       // An empty subkey would otherwise give a second handle to the same key. It must not be a
       // way round the deletion.
       EXPECT_EQ(s.OpenKey(key, "", reg::kKeyAllAccess, &sub), reg::kKeyDeleted);
       EXPECT_EQ(s.CreateKey(key, "Child", reg::kKeyAllAccess, &sub), reg::kKeyDeleted);
       EXPECT_EQ(s.CloseKey(key), reg::kSuccess);
       // Checked after the attempt to create Child, which must not have brought the deleted parent
       // back.
       EXPECT_EQ(TryOpen(s, kHKLM, "Doomed"), reg::kFileNotFound);
     }},
    {"ChangesShowThroughEveryHandle",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle one = Create(s, kHKCU, "Shared");
       // The other spelling must lead to the same key and not to a second one, which the checks
       // below would show as empty.
       const KeyHandle two = Create(s, kHKCU, "SHARED");
       EXPECT_EQ(SetSz(s, one, "v", "x"), reg::kSuccess);
       MakeKey(s, one, "Child");
       EXPECT_EQ(Values(s, two), std::vector<std::string>{"v"});
       EXPECT_EQ(Subkeys(s, two), std::vector<std::string>{"Child"});
       EXPECT_EQ(s.DeleteKey(two, "Child"), reg::kSuccess);
       EXPECT_TRUE(Subkeys(s, one).empty());
       s.CloseKey(one);
       s.CloseKey(two);
     }},
    {"ValuesRoundTripWithTypeAndBytes",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "Values");
       // Holds real backslashes and a kanji whose second byte is 0x5C, so a store that converts
       // text on the way has to bring back the same bytes.
       const std::string text = J("C:\\表\\tidra.exe msg") + std::string(1, '\0');
       const std::string dword("\x51\0\0\0", 4);
       EXPECT_EQ(s.SetValue(key, "Str", reg::kRegSz, text), reg::kSuccess);
       EXPECT_EQ(s.SetValue(key, "Num", reg::kRegDword, dword), reg::kSuccess);
       EXPECT_EQ(s.SetValue(key, "", reg::kRegSz, std::string(1, '\0')), reg::kSuccess);
       std::uint32_t type = 0;
       std::string data;
       ASSERT_EQ(s.QueryValue(key, "Str", &type, &data), reg::kSuccess);
       EXPECT_EQ(type, reg::kRegSz);
       EXPECT_EQ(data, text);
       ASSERT_EQ(s.QueryValue(key, "Num", &type, &data), reg::kSuccess);
       EXPECT_EQ(type, reg::kRegDword);
       EXPECT_EQ(data, dword);
       ASSERT_EQ(s.QueryValue(key, "", &type, &data), reg::kSuccess);
       EXPECT_EQ(data, std::string(1, '\0'));
       // Writing a name again replaces type and data.
       EXPECT_EQ(s.SetValue(key, "num", reg::kRegSz, std::string("2", 2)), reg::kSuccess);
       ASSERT_EQ(s.QueryValue(key, "Num", &type, &data), reg::kSuccess);
       EXPECT_EQ(type, reg::kRegSz);
       EXPECT_EQ(data, std::string("2", 2));
       // A missing value gives the same status as a missing key, for deleting as for reading.
       EXPECT_EQ(s.DeleteValue(key, "Absent"), reg::kFileNotFound);
       EXPECT_EQ(s.QueryValue(key, "Absent", &type, &data), reg::kFileNotFound);
       s.CloseKey(key);
     }},
    {"ADoubleByteNameIsOneComponent",
     [](RegistryStore& s, const StoreFactory&) {
       // 表 is 0x95 0x5C: its second byte is no separator.
       const std::string hyo = J("表");
       const std::string hyoji = J("表示");
       // In bytes the part after "K\" is 95 5C 8E A6, 5C, 95 5C. Of the three 0x5C bytes just the
       // middle one separates names; the others are second bytes of 表.
       MakeKey(s, kHKLM, "K\\" + hyoji + "\\" + hyo);
       KeyHandle k = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "K", reg::kKeyAllAccess, &k), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, k), std::vector<std::string>{hyoji});
       KeyHandle inner = 0;
       ASSERT_EQ(s.OpenKey(k, hyoji, reg::kKeyAllAccess, &inner), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, inner), std::vector<std::string>{hyo});
       EXPECT_EQ(SetSz(s, inner, hyo, hyo), reg::kSuccess);
       EXPECT_EQ(Values(s, inner), std::vector<std::string>{hyo});
       // The path is taken relative to K and again has one true separator. The handle inner stays
       // open on the parent, which is deleted next, and is closed at the end.
       EXPECT_EQ(s.DeleteKey(k, hyoji + "\\" + hyo), reg::kSuccess);
       EXPECT_EQ(s.DeleteKey(kHKLM, "K\\" + hyoji), reg::kSuccess);
       EXPECT_TRUE(Subkeys(s, k).empty());
       s.CloseKey(inner);
       s.CloseKey(k);
     }},
    {"AKeyCanRefuseFullAccess",
     [](RegistryStore& s, const StoreFactory& factory) {
       if (!factory.deny_full_access) GTEST_SKIP() << "the store cannot refuse access on demand";
       // Child is made before the lock, since a create through a locked key can't be counted on.
       MakeKey(s, kHKLM, "Locked\\Child");
       factory.deny_full_access(s, kHKLM, "Locked");
       KeyHandle key = 0;
       EXPECT_EQ(s.OpenKey(kHKLM, "Locked", reg::kKeyAllAccess, &key), reg::kAccessDenied);
       // Creating an existing key amounts to opening it, so it must meet the same refusal.
       EXPECT_EQ(s.CreateKey(kHKLM, "Locked", reg::kKeyAllAccess, &key), reg::kAccessDenied);
       // The lock concerns full access to this one key: reading it still works, and so does full
       // access to the key below it.
       EXPECT_EQ(TryOpen(s, kHKLM, "Locked", reg::kKeyRead), reg::kSuccess);
       EXPECT_EQ(TryOpen(s, kHKLM, "Locked\\Child"), reg::kSuccess);
     }},
    {"LinksAreFollowedForOpeningAndDeleting",
     [](RegistryStore& s, const StoreFactory& factory) {
       if (!factory.make_link) GTEST_SKIP() << "the store cannot make links on demand";
       MakeKey(s, kHKLM, "Real\\Zones\\Tokyo");
       // The first path is the link and the second its target, both below HKEY_LOCAL_MACHINE.
       factory.make_link(s, "Alias", "Real\\Zones");
       KeyHandle alias = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "Alias", reg::kKeyAllAccess, &alias), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, alias), std::vector<std::string>{"Tokyo"});
       EXPECT_EQ(TryOpen(s, kHKLM, "alias\\tokyo"), reg::kSuccess);
       // Deleting through the link deletes in the target.
       EXPECT_EQ(s.DeleteKey(kHKLM, "Alias\\Tokyo"), reg::kSuccess);
       // Looked up by its real path, to show that the deletion reached the target, and then
       // through the handle opened earlier.
       EXPECT_EQ(TryOpen(s, kHKLM, "Real\\Zones\\Tokyo"), reg::kFileNotFound);
       EXPECT_TRUE(Subkeys(s, alias).empty());
       s.CloseKey(alias);
       // Deleting the link by name deletes its target; the link stays, pointing nowhere.
       EXPECT_EQ(s.DeleteKey(kHKLM, "Alias"), reg::kSuccess);
       EXPECT_EQ(TryOpen(s, kHKLM, "Real\\Zones"), reg::kFileNotFound);
       // The link itself still exists, but opening follows it to a missing key, and that reads the
       // same as no key at all.
       EXPECT_EQ(TryOpen(s, kHKLM, "Alias"), reg::kFileNotFound);
     }},
    {"ALinkOpensAndGoesAsItselfWhenAskedTo",
     [](RegistryStore& s, const StoreFactory& factory) {
       if (!factory.make_link) GTEST_SKIP() << "the store cannot make links on demand";
       MakeKey(s, kHKLM, "Real\\Zones\\Tokyo");
       factory.make_link(s, "Alias", "Real\\Zones");
       KeyHandle link = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "ALIAS", &link), reg::kSuccess);
       EXPECT_TRUE(IsLink(s, link));
       EXPECT_TRUE(Subkeys(s, link).empty());  // the link's own, not its target's
       // The same path opened the usual way lands on the target, which is no link.
       KeyHandle target = 0;
       // Kept open until the end, to show that the target survives when the link is deleted.
       ASSERT_EQ(s.OpenKey(kHKLM, "Alias", reg::kKeyAllAccess, &target), reg::kSuccess);
       EXPECT_FALSE(IsLink(s, target));
       // A link before the last element is followed.
       KeyHandle tokyo = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "Alias\\Tokyo", &tokyo), reg::kSuccess);
       EXPECT_FALSE(IsLink(s, tokyo));
       s.CloseKey(tokyo);
       // A handle opened without DELETE cannot delete.
       KeyHandle reader = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "Alias", &reader, reg::kKeyRead), reg::kSuccess);
       EXPECT_EQ(s.DeleteOpenKey(reader), reg::kAccessDenied);
       s.CloseKey(reader);

       EXPECT_EQ(s.DeleteOpenKey(link), reg::kSuccess);
       bool is_link = true;
       // Starting from true does not matter for the result; what counts is the status, which shows
       // that the handle now stands for a deleted key.
       EXPECT_EQ(s.QueryIsLink(link, &is_link), reg::kKeyDeleted);
       EXPECT_EQ(s.CloseKey(link), reg::kSuccess);
       KeyHandle gone = 0;
       EXPECT_EQ(OpenItself(s, kHKLM, "Alias", &gone), reg::kFileNotFound);
       EXPECT_EQ(Subkeys(s, target), std::vector<std::string>{"Tokyo"});  // the target stays
       s.CloseKey(target);
       EXPECT_EQ(TryOpen(s, kHKLM, "Real\\Zones\\Tokyo"), reg::kSuccess);
     }},
    {"CreateLinkWMakesALinkOrGivesOneANewTarget",
     [](RegistryStore& s, const StoreFactory&) {
       MakeKey(s, kHKLM, "Real\\Zones\\Tokyo");
       MakeKey(s, kHKLM, "Real\\Other\\Osaka");
       // The target is a full path in the registry's own naming, where \REGISTRY\Machine is
       // HKEY_LOCAL_MACHINE. The missing parent New is made along with the link.
       ASSERT_EQ(s.CreateLinkW(kHKLM, u"New\\Alias", u"\\REGISTRY\\Machine\\Real\\Zones"), reg::kSuccess);
       KeyHandle link = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "New\\Alias", &link), reg::kSuccess);
       EXPECT_TRUE(IsLink(s, link));
       s.CloseKey(link);
       KeyHandle target = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "New\\Alias", reg::kKeyRead, &target), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, target), std::vector<std::string>{"Tokyo"});
       s.CloseKey(target);

       // The same call on an existing link changes where it points: the listing goes from Tokyo to
       // Osaka, and the old target is not touched.
       ASSERT_EQ(s.CreateLinkW(kHKLM, u"New\\Alias", u"\\REGISTRY\\Machine\\Real\\Other"), reg::kSuccess);
       ASSERT_EQ(s.OpenKey(kHKLM, "New\\Alias", reg::kKeyRead, &target), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, target), std::vector<std::string>{"Osaka"});
       s.CloseKey(target);
       // A key that is no link stays one, and keeps what it holds.
       EXPECT_EQ(s.CreateLinkW(kHKLM, u"Real\\Zones", u"\\REGISTRY\\Machine\\Real\\Other"),
                 reg::kAccessDenied);
       // Opened as itself, because a key that had wrongly been turned into a link would otherwise
       // be followed and could hide the change.
       ASSERT_EQ(OpenItself(s, kHKLM, "Real\\Zones", &target), reg::kSuccess);
       EXPECT_FALSE(IsLink(s, target));
       EXPECT_EQ(Subkeys(s, target), std::vector<std::string>{"Tokyo"});
       s.CloseKey(target);

       ASSERT_EQ(OpenItself(s, kHKLM, "New\\Alias", &link), reg::kSuccess);
       // The link goes through its own handle. DeleteKey by name would follow it and aim at
       // Real\Other.
       EXPECT_EQ(s.DeleteOpenKey(link), reg::kSuccess);
       s.CloseKey(link);
     }},
    {"ALinkToAMissingKeyOpensOnlyAsItself",
     [](RegistryStore& s, const StoreFactory& factory) {
       if (!factory.make_link) GTEST_SKIP() << "the store cannot make links on demand";
       factory.make_link(s, "Dangling", "Nowhere");
       // The usual open reports the missing target, so a caller can't tell a dangling link from no
       // key this way; the next open can.
       EXPECT_EQ(TryOpen(s, kHKLM, "Dangling"), reg::kFileNotFound);
       KeyHandle link = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "Dangling", &link), reg::kSuccess);
       EXPECT_TRUE(IsLink(s, link));
       EXPECT_EQ(s.DeleteOpenKey(link), reg::kSuccess);
       s.CloseKey(link);
       // After the deletion even the open that does not follow links finds nothing, so the link
       // itself has gone.
       EXPECT_EQ(OpenItself(s, kHKLM, "Dangling", &link), reg::kFileNotFound);
     }},
    {"DeleteOpenKeyGoesOnTheTermsOfDeleteKey",
     [](RegistryStore& s, const StoreFactory&) {
       MakeKey(s, kHKLM, "P\\C");
       KeyHandle p = 0;
       ASSERT_EQ(OpenItself(s, kHKLM, "P", &p), reg::kSuccess);
       EXPECT_FALSE(IsLink(s, p));
       EXPECT_EQ(s.DeleteOpenKey(p), reg::kAccessDenied);  // it has a subkey
       // The handle p serves as the base here, and it stays valid after its own deletion was
       // refused.
       ASSERT_EQ(s.DeleteKey(p, "C"), reg::kSuccess);
       EXPECT_EQ(s.DeleteOpenKey(p), reg::kSuccess);
       // A second try reports the deleted key and not success, as other calls on such a handle do.
       EXPECT_EQ(s.DeleteOpenKey(p), reg::kKeyDeleted);
       s.CloseKey(p);
       EXPECT_EQ(TryOpen(s, kHKLM, "P"), reg::kFileNotFound);
     }},
    {"TheRootsOfTheHivesNeverGo",
     [](RegistryStore& s, const StoreFactory&) {
       MakeKey(s, kHKU, ".Default");
       // An empty path makes sure that the user's hive exists, so that its name can be found under
       // HKEY_USERS below.
       MakeKey(s, kHKCU, "");
       for (const char* name : {".Default", kUserSid}) {
         SCOPED_TRACE(name);
         EXPECT_EQ(s.DeleteKey(kHKU, name), reg::kAccessDenied);
         KeyHandle key = 0;
         // A store may refuse full access to such a key. Then there is no handle to delete
         // through, and the deletion by name has covered it already.
         if (OpenItself(s, kHKU, name, &key) == reg::kSuccess) {
           EXPECT_EQ(s.DeleteOpenKey(key), reg::kAccessDenied);
           s.CloseKey(key);
         }
         // After both attempts the hive must still be there; a refusal reported after the deed
         // would fail here.
         EXPECT_EQ(TryOpen(s, kHKU, name, reg::kKeyRead), reg::kSuccess);
       }
       for (KeyHandle root : {kHKLM, kHKCU, kHKU}) {
         KeyHandle key = 0;
         // Asks for reading and DELETE and no more, so a refused deletion can't be put down to a
         // handle that lacks the right.
         if (OpenItself(s, root, "", &key, reg::kKeyRead | reg::kDelete) == reg::kSuccess) {
           EXPECT_EQ(s.DeleteOpenKey(key), reg::kAccessDenied);
           s.CloseKey(key);
         }
         // An empty name means the base key itself, so this asks for the deletion of the root.
         EXPECT_EQ(s.DeleteKey(root, ""), reg::kAccessDenied);
       }
     }},
    {"WideOperationsSeeNamesAndDataAsTheRegistryHoldsThem",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKLM, "W\\" + J("表示"));
       // Written through the A functions in cp932 and read back below as UTF-16, so the case
       // covers the conversion of both the names and the text data.
       EXPECT_EQ(SetSz(s, key, J("名前"), J("値")), reg::kSuccess);
       EXPECT_EQ(s.SetValue(key, "Num", reg::kRegDword, std::string("\x51\0\0\0", 4)), reg::kSuccess);
       std::u16string name;
       std::uint32_t type = 0;
       std::string data;
       // "Num" sorts before "名前", so the text value has index 1 and the number index 0.
       ASSERT_EQ(s.EnumValueW(key, 1, &name, &type, &data), reg::kSuccess);
       EXPECT_EQ(name, u"名前");
       EXPECT_EQ(type, reg::kRegSz);
       EXPECT_EQ(data, std::string("\x24\x50\0\0", 4));  // 値 U+5024 and the zero, UTF-16LE
       ASSERT_EQ(s.EnumValueW(key, 0, &name, &type, &data), reg::kSuccess);
       EXPECT_EQ(name, u"Num");
       // A number is no text: its four bytes must pass through unconverted.
       EXPECT_EQ(data, std::string("\x51\0\0\0", 4));
       EXPECT_EQ(s.EnumValueW(key, 2, &name, &type, &data), reg::kNoMoreItems);
       s.CloseKey(key);
       KeyHandle w = 0;
       // The 0 stands for no options, so a link would be followed. The lower-case name shows that
       // wide lookups ignore case too.
       ASSERT_EQ(s.OpenKeyW(kHKLM, u"w", 0, reg::kKeyRead, &w), reg::kSuccess);
       ASSERT_EQ(s.EnumKeyW(w, 0, &name), reg::kSuccess);
       EXPECT_EQ(name, u"表示");
       EXPECT_EQ(s.EnumKeyW(w, 1, &name), reg::kNoMoreItems);
       s.CloseKey(w);
     }},
    {"WideOperationsReachNamesThatCp932CannotHold",
     [](RegistryStore& s, const StoreFactory& factory) {
       if (!factory.make_wide_key) GTEST_SKIP() << "the store cannot make such a name on demand";
       // Makes a key of that name below Wide, holding a value with the same name, which is read
       // further down.
       factory.make_wide_key(s, u"caf\u00E9");
       KeyHandle wide = 0;
       ASSERT_EQ(s.OpenKey(kHKLM, "Wide", reg::kKeyRead, &wide), reg::kSuccess);
       EXPECT_EQ(Subkeys(s, wide), std::vector<std::string>{"caf?"});  // as the A functions give it
       std::u16string name;
       ASSERT_EQ(s.EnumKeyW(wide, 0, &name), reg::kSuccess);
       EXPECT_EQ(name, u"caf\u00E9");
       KeyHandle key = 0;
       // The '?' stands in for a character that was lost, so the name from the A listing does not
       // lead back to the key. A caller that must reach such a key has to use the wide functions.
       EXPECT_EQ(TryOpen(s, wide, "caf?", reg::kKeyRead), reg::kFileNotFound);
       ASSERT_EQ(s.OpenKeyW(wide, name, 0, reg::kKeyRead, &key), reg::kSuccess);
       // The type and data pointers may be null when the name is all that is wanted.
       ASSERT_EQ(s.EnumValueW(key, 0, &name, nullptr, nullptr), reg::kSuccess);
       EXPECT_EQ(name, u"caf\u00E9");
       std::u16string path;
       ASSERT_EQ(s.QueryKeyPathW(key, &path), reg::kSuccess);
       // Just the end is compared; what comes before Wide is checked by the case on QueryKeyPathW.
       EXPECT_TRUE(path.ends_with(u"\\Wide\\caf\u00E9"));
       s.CloseKey(key);
       s.CloseKey(wide);
     }},
    {"WideWritesBehaveAsTheirACounterparts",
     [](RegistryStore& s, const StoreFactory&) {
       KeyHandle key = 0;
       ASSERT_EQ(s.CreateKeyW(kHKLM, u"W\\表示", reg::kKeyAllAccess, &key), reg::kSuccess);
       // A key made by a wide call is found by an A call under its cp932 name, and with the case
       // of W changed.
       EXPECT_EQ(TryOpen(s, kHKLM, J("w\\表示"), reg::kKeyRead), reg::kSuccess);
       // Wide text data is UTF-16LE, so its terminating zero takes two bytes.
       const std::string text = Utf16ToLeBytes(u"値") + std::string(2, '\0');
       EXPECT_EQ(s.SetValueW(key, u"名前", reg::kRegSz, text), reg::kSuccess);
       EXPECT_EQ(s.SetValueW(key, u"n", reg::kRegDword, std::string("\x2a\0\0\0", 4)), reg::kSuccess);
       std::uint32_t type = 0;
       std::string data;
       ASSERT_EQ(s.QueryValue(key, J("名前"), &type, &data), reg::kSuccess);
       EXPECT_EQ(type, reg::kRegSz);
       // Four bytes went in, two for the character and two for the zero. Three come out: the two
       // cp932 bytes and a single zero.
       EXPECT_EQ(data, J("値") + std::string(1, '\0'));
       EXPECT_EQ(s.DeleteValueW(key, u"名前"), reg::kSuccess);
       EXPECT_EQ(s.DeleteValueW(key, u"名前"), reg::kFileNotFound);
       // Deleting the one value must not have taken its neighbour.
       EXPECT_EQ(Values(s, key), std::vector<std::string>{"n"});
       // A name cp932 cannot hold is written exactly or refused, never as another name.
       KeyHandle wide = 0;
       // Both outcomes are allowed, and the store decides which branch is checked. NarrowWrites
       // has to end in the refusal, since its writes pass through cp932, which has no é.
       const RegStatus status = s.CreateKeyW(key, u"caf\u00E9", reg::kKeyAllAccess, &wide);
       if (status == reg::kSuccess) {
         std::u16string name;
         ASSERT_EQ(s.EnumKeyW(key, 0, &name), reg::kSuccess);
         EXPECT_EQ(name, u"caf\u00E9");
         // Where the exact key name was accepted, value names must be kept exactly as well.
         EXPECT_EQ(s.SetValueW(wide, u"\u00E9", reg::kRegSz, Utf16ToLeBytes(u"\u00E9") + std::string(2, '\0')),
                   reg::kSuccess);
         ASSERT_EQ(s.EnumValueW(wide, 0, &name, &type, &data), reg::kSuccess);
         EXPECT_EQ(name, u"\u00E9");
         s.CloseKey(wide);
       } else {
         EXPECT_EQ(status, reg::kInvalidParameter);
         // A refusal must leave nothing behind, such as a key named "caf?".
         EXPECT_TRUE(Subkeys(s, key).empty());
       }
       s.CloseKey(key);
     }},
    {"QueryKeyPathWNamesWhereTheKeyReallyIs",
     [](RegistryStore& s, const StoreFactory& factory) {
       MakeKey(s, kHKLM, "Real\\Zones\\Tokyo");
       MakeKey(s, kHKCU, "Software");
       // Opens the key, takes its path and closes it again. The result is folded to one letter
       // case, because stores may differ in how they spell the fixed parts.
       const auto path_of = [&s](KeyHandle base, std::u16string_view subkey, std::uint32_t options) {
         KeyHandle key = 0;
         std::u16string path;
         EXPECT_EQ(s.OpenKeyW(base, subkey, options, reg::kKeyRead, &key), reg::kSuccess);
         EXPECT_EQ(s.QueryKeyPathW(key, &path), reg::kSuccess);
         s.CloseKey(key);
         return FoldRegName(path);
       };
       EXPECT_EQ(path_of(kHKLM, u"real\\ZONES\\tokyo", 0), u"\\registry\\machine\\real\\zones\\tokyo");
       // HKEY_CURRENT_USER has no path of its own: the key really lies below \REGISTRY\User, under
       // the user's SID.
       EXPECT_EQ(path_of(kHKCU, u"Software", 0),
                 FoldRegName(u"\\REGISTRY\\User\\" + Utf8ToUtf16(kUserSid) + u"\\Software"));
       // A plain return and not a skip: the checks above have run, and the test should count as
       // passed for stores without links.
       if (!factory.make_link) return;
       factory.make_link(s, "Alias", "Real\\Zones");
       // The path names the target and not the way taken, so Alias does not appear in it.
       EXPECT_EQ(path_of(kHKLM, u"Alias\\Tokyo", 0), u"\\registry\\machine\\real\\zones\\tokyo");
       // With the option to open the link itself, the handle stands for the link, and its own path
       // comes back.
       EXPECT_EQ(path_of(kHKLM, u"Alias", reg::kOptionOpenLink), u"\\registry\\machine\\alias");
     }},
    {"CommitKeepsTheTree",
     [](RegistryStore& s, const StoreFactory&) {
       const KeyHandle key = Create(s, kHKCU, "Kept");
       EXPECT_EQ(SetSz(s, key, "v", "x"), reg::kSuccess);
       EXPECT_NO_THROW(s.Commit());
       // The handle opened before the commit must still work, so an accessor may commit while
       // others are using the store.
       EXPECT_EQ(Values(s, key), std::vector<std::string>{"v"});
       s.CloseKey(key);
       EXPECT_NO_THROW(s.Commit());  // nothing changed since
     }},
};

using Param = std::tuple<StoreFactory, ContractCase>;

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, the
// struct would be shown as raw bytes.
void PrintTo(const ContractCase& contract_case, std::ostream* os) { *os << contract_case.name; }

class StoreContractTest : public ::testing::TestWithParam<Param> {};

TEST_P(StoreContractTest, Holds) {
  const auto& [factory, contract_case] = GetParam();
  // Made anew for each test, so keys, locks and links from one case can't reach another. The case
  // gets a reference, and the store is destroyed when the test ends.
  std::unique_ptr<RegistryStore> store = factory.make();
  contract_case.run(*store, factory);
}

// Combine pairs every factory with every case, so a new entry in either list is picked up without
// further changes.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest,
                         ::testing::Combine(::testing::ValuesIn(StoreFactories()),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           // Gives names such as Memory_CommitKeepsTheTree, which can be picked
                           // with a test filter. Names of factories must therefore be unique and
                           // free of spaces and punctuation too.
                           return std::get<0>(info.param).name + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tidra
