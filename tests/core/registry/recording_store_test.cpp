// The recording layer: a run through it sees its deletions as made, the store below sees nothing
// of them until they are applied, and then the store ends as the same run made directly leaves it.

#include "core/registry/recording_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/forwarding_store.h"
#include "core/registry/memory_store.h"
#include "core/registry/registry.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"
#include "testing/faulty_store.h"
#include "testing/registry_tree.h"
#include "testing/wine_ten_cleanups.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::BuildTree;
using testing::Dump;
using testing::MakeLink;
using testing::SetString;
using testing::Under;

// Runs clean-ups and single deletions through a RecordingStore and compares three things: what a
// caller sees through the layer, what the store below holds, and what the record lists. By default
// deletions are held back until Apply(); with Deletions::kImmediate they reach the store at once
// and are recorded as well. For whole runs, a DeletionJournal over an equal registry writes down
// what a direct run deletes, and Named() puts the record into the same form. Everything() then
// compares the two registries key by key.
constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kHKU = RootKeyValue(RegKey::HKEY_USERS);
const std::string kVersion = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kNtVersion = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion";

// What each of the ten clean-ups finds, and the links that make a run go where a path does not
// say: the zones reached through the 9x key, links inside a tree that goes.
void BuildSample(MemoryStore& store) {
  // Some of these keys are empty and some hold a value or a subkey, so a run has both keys to take
  // and keys to pass over.
  BuildTree(store, Under("HKEY_CURRENT_USER\\Software", {"Empty", "Kept=v", "Locked", "Deep\\Er"}));
  BuildTree(store, Under("HKEY_LOCAL_MACHINE\\Software", {"Empty", "Wine=v", "Wine\\Ports"}));
  BuildTree(store, Under(kVersion + "\\MS-DOS Emulation\\AppCompat",
                         {"Game.exe=Flags", "Game.exe\\Sub=x", "Other"}));
  // A link back to its own parent: code that followed it while deleting or listing the tree would
  // go round without end.
  MakeLink(store, kVersion + "\\MS-DOS Emulation\\AppCompat\\Loop",
           kVersion + "\\MS-DOS Emulation\\AppCompat");
  // This link leaves the tree for Wine, which lies outside it. Deleting the tree has to take the
  // link and not what it leads to.
  MakeLink(store, kVersion + "\\MS-DOS Emulation\\AppCompat\\Ext", "HKEY_LOCAL_MACHINE\\Software\\Wine");
  BuildTree(store, Under("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager",
                         {"AppPatches\\A=x", "CheckBadApps\\B", "CheckBadApps400\\C\\D=y"}));
  BuildTree(store, Under(kNtVersion + "\\Time Zones",
                         {"Tokyo Standard Time=Std", "GMT Standard Time", "Tasmania Standard Time=Std",
                          "Mars Standard Time\\Dynamic DST=2020"}));
  MakeLink(store, kVersion + "\\Time Zones", kNtVersion + "\\Time Zones");
  BuildTree(store, Under(kVersion + "\\Telephony\\Country List", {"1=Name", "49", "81", "299\\x"}));
  // The last entry has a subkey called InfoTip that holds a value of the same name, so a key and a
  // value cannot be mistaken for each other unnoticed.
  BuildTree(store, Under("HKEY_CLASSES_ROOT\\CLSID", {"{a}=InfoTip", "{a}=Other", "{b}", "{c}\\InfoTip=InfoTip"}));
  BuildTree(store, Under("HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes",
                         {"=", "Mine=", "Windows " + testing::J("スタンダード") + "="}));
  // Comes after the trees are built, when the key exists. Both registries of a comparison get the
  // same denial, so the direct run and the recorded one meet it alike.
  store.DenyFullAccess(RootKeyValue(RegKey::HKEY_CURRENT_USER), "Software\\Locked");
}

// Every key below the key, its values, and the links as links (a link may lead back up).
void DumpTree(RegistryStore& store, KeyHandle key, std::vector<std::u16string>& out) {
  std::u16string path, name;
  store.QueryKeyPathW(key, &path);
  bool is_link = false;
  store.QueryIsLink(key, &is_link);
  // The mark makes a link differ from an ordinary key at the same path.
  out.push_back(path + (is_link ? u" (link)" : u""));
  std::uint32_t type = 0;
  std::string data;
  for (std::uint32_t i = 0; store.EnumValueW(key, i, &name, &type, &data) == reg::kSuccess; ++i) {
    // The data is part of the line, so a value that kept its name but changed its content would
    // show up as a difference.
    out.push_back(path + u"=" + name + u":" + Utf8ToUtf16(data));
  }
  // A link is not entered: AppCompat\Loop leads to its own parent, and the recursion would not
  // end.
  for (std::uint32_t i = 0; !is_link && store.EnumKeyW(key, i, &name) == reg::kSuccess; ++i) {
    KeyHandle child = 0;
    // Opens a linked child as itself, so that its own path is dumped and not its target's.
    if (store.OpenKeyW(key, name, reg::kOptionOpenLink, reg::kKeyRead, &child) != reg::kSuccess) continue;
    DumpTree(store, child, out);
    store.CloseKey(child);
  }
}

// Keeps the order in which keys and values are enumerated. Two registries compare equal only if
// that order agrees too, which holds for copies built by the same calls.
std::vector<std::u16string> Everything(RegistryStore& store) {
  std::vector<std::u16string> all;
  for (KeyHandle root : {kHKLM, kHKU}) {
    KeyHandle key = 0;
    if (store.OpenKeyW(root, u"", 0, reg::kKeyRead, &key) != reg::kSuccess) continue;
    DumpTree(store, key, all);
    store.CloseKey(key);
  }
  return all;
}

// The store below, with each deletion it makes written down where it happens, as the record
// names it: the key's full name, with "=name" for a value.
class DeletionJournal : public ForwardingStore {
 public:
  using ForwardingStore::ForwardingStore;
  // Holds successful deletions in the order they happened, for comparison with the record.
  std::vector<std::u16string> made;

  // The path has to be found before the deletion, because afterwards there is no key left to ask.
  // Opening it through the target yields the full name even when the given path runs through a
  // link. If the key cannot be opened, the path stays empty.
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override {
    KeyHandle key = 0;
    std::u16string path;
    if (target().OpenKeyW(base, Cp932ToUtf16(subkey), 0, 0, &key) == reg::kSuccess) {
      target().QueryKeyPathW(key, &path);
      target().CloseKey(key);
    }
    return Note(ForwardingStore::DeleteKey(base, subkey), path);
  }
  // Here the open handle supplies the name, again asked before the key goes. For a handle opened
  // on a link, this is the link's own path.
  RegStatus DeleteOpenKey(KeyHandle key) override {
    std::u16string path;
    target().QueryKeyPathW(key, &path);
    return Note(ForwardingStore::DeleteOpenKey(key), path);
  }
  // Written with the name as the caller spelled it, which is also what a record holds in
  // value_name.
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override {
    std::u16string path;
    target().QueryKeyPathW(key, &path);
    return Note(ForwardingStore::DeleteValue(key, name), path + u"=" + Cp932ToUtf16(name));
  }

 private:
  // Passes the store's status back unchanged and writes down successes only, so a refused attempt
  // leaves no trace.
  RegStatus Note(RegStatus status, std::u16string path) {
    if (status == reg::kSuccess) made.push_back(std::move(path));
    return status;
  }
};

std::vector<std::u16string> Named(const std::vector<RecordedDeletion>& deletions) {
  std::vector<std::u16string> names;
  for (const RecordedDeletion& d : deletions) {
    // Keys and links both come out as the bare path. Tests that care about the difference look at
    // "what" themselves.
    names.push_back(d.what == RecordedDeletion::What::kValue
                        ? d.path + u"=" + Cp932ToUtf16(d.value_name)
                        : d.path);
  }
  return names;
}

// The same ten clean-ups, once straight on a store and once through the layer over its twin.
TEST(RecordingStoreTest, TheTenCleanUpsRecordWhatTheyWouldDeleteAndApplyingItMakesTheSameRegistry) {
  // The direct run sets the standard for both the order of deletions and the final state.
  MemoryStore direct_store;
  BuildSample(direct_store);
  DeletionJournal direct(direct_store);
  wine::testing::RunTenCleanups(direct);
  // What makes the run worth comparing: a link that goes as itself, a zone reached through the
  // link that names it, a value.
  const std::u16string machine = u"\\REGISTRY\\Machine\\Software\\Microsoft\\";
  EXPECT_THAT(direct.made, ::testing::IsSupersetOf(std::vector<std::u16string>{
                               machine + u"Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Loop",
                                machine + u"Windows NT\\CurrentVersion\\Time Zones\\Mars Standard Time",
                                u"\\REGISTRY\\Machine\\Software\\Classes\\CLSID\\{a}=InfoTip"}));

  MemoryStore below;
  BuildSample(below);
  // Taken before the layer is used, to show later that recording alone changed nothing below.
  const std::vector<std::u16string> before = Everything(below);
  RecordingStore recording(below);
  wine::testing::RunTenCleanups(recording);
  EXPECT_EQ(Everything(below), before);
  // Equal order and content need a layer that hides what it has recorded. Otherwise a key whose
  // subkeys were already recorded as gone would still seem to have them, and its own deletion
  // would be refused.
  EXPECT_EQ(Named(recording.Record()), direct.made);

  const std::vector<RecordedDeletion> made = recording.Apply();
  // Nothing else touched the store in between, so each recorded deletion succeeds when it is
  // applied.
  EXPECT_EQ(Named(made), direct.made);
  EXPECT_EQ(Everything(below), Everything(direct_store));
  // Neither the run nor Apply() may leave a handle open in the store below.
  EXPECT_EQ(below.OpenHandleCount(), 0u);
}

// Deleting as it goes, the layer leaves the store as the run made straight on it leaves it, and
// its record is the same list in the same order.
TEST(RecordingStoreTest, ImmediateDeletionsRecordWhatTheTenCleanUpsDeletedAsTheyWent) {
  MemoryStore direct_store;
  BuildSample(direct_store);
  DeletionJournal direct(direct_store);
  wine::testing::RunTenCleanups(direct);

  MemoryStore below;
  BuildSample(below);
  {
    // The block ends the layer's life before the handles are counted below it.
    RecordingStore recording(below, RecordingStore::Deletions::kImmediate);
    wine::testing::RunTenCleanups(recording);
    // The store is already changed at this point, before Apply() is called.
    EXPECT_EQ(Everything(below), Everything(direct_store));
    EXPECT_EQ(Named(recording.Record()), direct.made);
    // In this mode Apply() still returns the record, and the comparison after it shows that the
    // store does not change a second time.
    EXPECT_EQ(Named(recording.Apply()), direct.made);
    EXPECT_EQ(Everything(below), Everything(direct_store));
    // Left open by the run: closed when the layer goes.
    KeyHandle key = 0;
    // Deliberately not closed, to leave the destructor something to clean up.
    ASSERT_EQ(recording.OpenKey(kHKLM, "Software", reg::kKeyRead, &key), reg::kSuccess);
  }
  EXPECT_EQ(below.OpenHandleCount(), 0u);
}

TEST(RecordingStoreTest, ImmediateDeletionsAreTheStoresToRefuseAndOnlyThoseThatWentAreRecorded) {
  MemoryStore memory;
  BuildTree(memory, {"HKEY_LOCAL_MACHINE\\K\\Sub", "HKEY_USERS\\.Default\\Software"});
  // The length is given because the data holds zero bytes: from the literal alone the string would
  // end after the first byte, not after four. Stored as "Val" and later deleted as "val".
  testing::SetValue(memory, "HKEY_LOCAL_MACHINE\\K", "Val", reg::kRegDword, std::string("\1\0\0\0", 4));
  MakeLink(memory, "HKEY_LOCAL_MACHINE\\Link", "HKEY_LOCAL_MACHINE\\K\\Sub");
  // Counts the commits that reach it, which shows whether the layer passes them on.
  testing::FaultyStore below(memory);
  RecordingStore recording(below, RecordingStore::Deletions::kImmediate);
  KeyHandle key = 0;
  // Creating a key that is already there opens it, and so is allowed. Creating "New" further down
  // would change the registry and is refused.
  ASSERT_EQ(recording.CreateKey(kHKLM, "K", reg::kKeyAllAccess, &key), reg::kSuccess);
  EXPECT_EQ(recording.SetValue(key, "w", reg::kRegSz, std::string(1, '\0')), reg::kAccessDenied);
  EXPECT_EQ(recording.DeleteValue(key, "val"), reg::kSuccess);
  // The value has really gone from the store, so a second attempt finds nothing.
  EXPECT_EQ(recording.DeleteValue(key, "val"), reg::kFileNotFound);
  recording.CloseKey(key);
  EXPECT_EQ(recording.CreateKey(kHKLM, "New", reg::kKeyAllAccess, &key), reg::kAccessDenied);
  // Opened for reading only, so the handle does not carry the right to delete.
  ASSERT_EQ(recording.OpenKey(kHKLM, "K", reg::kKeyRead, &key), reg::kSuccess);
  EXPECT_EQ(recording.DeleteOpenKey(key), reg::kAccessDenied);
  recording.CloseKey(key);
  EXPECT_EQ(recording.DeleteKey(kHKLM, "K"), reg::kAccessDenied);  // still has a subkey
  EXPECT_EQ(recording.DeleteKey(kHKU, ".Default"), reg::kAccessDenied);
  EXPECT_EQ(recording.DeleteKey(kHKLM, "Missing"), reg::kFileNotFound);
  // Opened without following, so the deletion takes the link itself. Its target K\Sub is still
  // there for the deletion by name below.
  ASSERT_EQ(recording.OpenKeyNoFollow(kHKLM, "Link", reg::kKeyAllAccess, &key), reg::kSuccess);
  EXPECT_EQ(recording.DeleteOpenKey(key), reg::kSuccess);
  recording.CloseKey(key);
  EXPECT_EQ(recording.DeleteKey(kHKLM, "K\\Sub"), reg::kSuccess);
  recording.Commit();
  EXPECT_EQ(below.commits, 0);

  const std::vector<RecordedDeletion>& record = recording.Record();
  // One value, one link and one key: of all the attempts above, the three that succeeded.
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0].what, RecordedDeletion::What::kValue);
  EXPECT_EQ(record[0].path, u"\\REGISTRY\\Machine\\K");
  // The caller's spelling is kept here, while "values" holds the value as the store had it: name
  // "Val", type and data.
  EXPECT_EQ(record[0].value_name, "val");
  EXPECT_THAT(record[0].values, ElementsAre(RegValue(u"Val", reg::kRegDword, std::string("\1\0\0\0", 4))));
  EXPECT_EQ(record[1].what, RecordedDeletion::What::kLink);
  EXPECT_EQ(record[1].path, u"\\REGISTRY\\Machine\\Link");
  EXPECT_EQ(record[2].what, RecordedDeletion::What::kKey);
  EXPECT_EQ(record[2].path, u"\\REGISTRY\\Machine\\K\\Sub");
  // Both the value and the subkey are gone from the store itself.
  EXPECT_EQ(Dump(memory, "HKEY_LOCAL_MACHINE\\K"), std::vector<std::string>{});
}

TEST(RecordingStoreTest, TheRecordHoldsEachDeletionThatWentAndNoneThatWasRefused) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\K\\Sub"});
  testing::SetValue(store, "HKEY_LOCAL_MACHINE\\K", "v", reg::kRegDword, std::string("\1\0\0\0", 4));
  // A name cp932 cannot hold, kept as the store holds it.
  store.Find(u"\\REGISTRY\\Machine\\K\\Sub")->SetValue(u"caf\u00E9", reg::kRegBinary, "\x01");
  // Built without a mode, so the deletions that follow stay in the layer.
  RecordingStore recording(store);
  KeyHandle key = 0;
  ASSERT_EQ(recording.OpenKey(kHKLM, "K", reg::kKeyAllAccess, &key), reg::kSuccess);
  EXPECT_EQ(recording.DeleteValue(key, "v"), reg::kSuccess);
  // The store still holds the value. The answer comes from the layer, which treats what it
  // recorded as gone.
  EXPECT_EQ(recording.DeleteValue(key, "v"), reg::kFileNotFound);
  EXPECT_EQ(recording.DeleteKey(kHKLM, "K"), reg::kAccessDenied);  // still has a subkey
  // Once this is recorded K has no subkeys as seen through the layer, though Sub remains in the
  // store.
  EXPECT_EQ(recording.DeleteKey(kHKLM, "K\\Sub"), reg::kSuccess);
  recording.CloseKey(key);

  const std::vector<RecordedDeletion>& record = recording.Record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].what, RecordedDeletion::What::kValue);
  EXPECT_EQ(record[0].path, u"\\REGISTRY\\Machine\\K");
  // The type and data are kept along with the name, so the record shows what was lost and not only
  // where.
  EXPECT_THAT(record[0].values, ElementsAre(RegValue(u"v", reg::kRegDword, std::string("\1\0\0\0", 4))));
  EXPECT_EQ(record[1].what, RecordedDeletion::What::kKey);
  EXPECT_EQ(record[1].path, u"\\REGISTRY\\Machine\\K\\Sub");
  // Compared as UTF-16, because a conversion to cp932 would lose the accented letter.
  std::vector<std::u16string> names;
  for (const RegValue& value : record[1].values) names.emplace_back(value.name());
  EXPECT_THAT(names, ElementsAre(u"caf\u00E9"));
  // The three lines are the value v, the key Sub and the value of Sub.
  EXPECT_EQ(Dump(store, "HKEY_LOCAL_MACHINE\\K").size(), 3u);  // nothing went below
}

TEST(RecordingStoreTest, WhatWentIsGoneThroughTheLayerAndOnlyThere) {
  MemoryStore store;
  // Makes eight lines in a dump: the keys A, A\Inner, B and C, the values x and y, and the two
  // values own and z of P itself.
  BuildTree(store, Under("HKEY_LOCAL_MACHINE\\P", {"A\\Inner=x", "B", "C=y", "=own", "=z"}));
  RecordingStore recording(store);
  KeyHandle inner = 0;
  // Opened before its key goes, to see later what becomes of a handle that outlives its key.
  ASSERT_EQ(recording.OpenKey(kHKLM, "P\\A\\Inner", reg::kKeyAllAccess, &inner), reg::kSuccess);
  {
    TRegistry registry(recording);
    registry.SelectRoot(kHKLM);
    // Takes A together with Inner below it, so the layer has to hide both.
    EXPECT_TRUE(registry.DeleteTree("\\P\\A"));
    ASSERT_TRUE(registry.OpenPath("\\P", false));
    EXPECT_TRUE(registry.RemoveValue("z"));
  }
  // The value z, the key A and all that was below A are missing; the rest is as it was built.
  EXPECT_EQ(Dump(recording, "HKEY_LOCAL_MACHINE\\P"),
            (std::vector<std::string>{"=own", "B", "C", "C=y"}));
  std::uint32_t subkeys = 0, values = 0;
  KeyHandle p = 0;
  ASSERT_EQ(recording.OpenKey(kHKLM, "P", reg::kKeyRead, &p), reg::kSuccess);
  // The counts have to agree with the enumeration. The store below still has three subkeys and two
  // values in P, and the layer reports two and one.
  EXPECT_EQ(recording.QueryInfoKey(p, &subkeys, &values), reg::kSuccess);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(values, 1u);
  std::string data;
  // Names match whatever their letter case, so asking for "Z" must not reach the z that the store
  // still holds.
  EXPECT_EQ(recording.QueryValue(p, "Z", nullptr, &data), reg::kFileNotFound);
  recording.CloseKey(p);
  // A handle opened below a key before it went is one to a deleted key.
  EXPECT_EQ(recording.QueryValue(inner, "x", nullptr, &data), reg::kKeyDeleted);
  // A handle to a deleted key can no longer be read, but it still has to be closed, and closing it
  // succeeds.
  EXPECT_EQ(recording.CloseKey(inner), reg::kSuccess);
  // All eight lines are still in the store.
  EXPECT_EQ(Dump(store, "HKEY_LOCAL_MACHINE\\P").size(), 8u);
}

TEST(RecordingStoreTest, APathThroughALinkThatWentLeadsNowhere) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Target\\X", "HKEY_LOCAL_MACHINE\\Tree\\Kept"});
  MakeLink(store, "HKEY_LOCAL_MACHINE\\Tree\\Link", "HKEY_LOCAL_MACHINE\\Target");
  RecordingStore recording(store);
  KeyHandle key = 0;
  // First shows that the path through the link works, so that the failure later can only come from
  // the link's deletion.
  ASSERT_EQ(recording.OpenKey(kHKLM, "Tree\\Link\\X", reg::kKeyRead, &key), reg::kSuccess);
  recording.CloseKey(key);
  // Following the link here would open Target, and the wrong key would be deleted.
  ASSERT_EQ(recording.OpenKeyNoFollow(kHKLM, "Tree\\Link", reg::kKeyAllAccess, &key), reg::kSuccess);
  EXPECT_EQ(recording.DeleteOpenKey(key), reg::kSuccess);
  recording.CloseKey(key);
  // The link is still in the store below, so a path handed down unchanged would succeed. The layer
  // has to notice that a part of the way is gone.
  EXPECT_EQ(recording.OpenKey(kHKLM, "Tree\\Link\\X", reg::kKeyRead, &key), reg::kFileNotFound);
  EXPECT_EQ(recording.OpenKeyNoFollow(kHKLM, "Tree\\Link", reg::kKeyRead, &key), reg::kFileNotFound);
  // Only the way through the link is closed; the target can be opened by its own name.
  ASSERT_EQ(recording.OpenKey(kHKLM, "Target\\X", reg::kKeyRead, &key), reg::kSuccess);
  recording.CloseKey(key);
  ASSERT_EQ(recording.Record().size(), 1u);
  // Recorded as a link under its own path, not as the key it leads to.
  EXPECT_EQ(recording.Record()[0].what, RecordedDeletion::What::kLink);
  EXPECT_EQ(recording.Record()[0].path, u"\\REGISTRY\\Machine\\Tree\\Link");
}

TEST(RecordingStoreTest, NothingButDeletionsGoesThroughAndTheyNeedTheirRights) {
  MemoryStore memory;
  BuildTree(memory, {"HKEY_LOCAL_MACHINE\\K=v", "HKEY_USERS\\.Default\\Software"});
  testing::FaultyStore below(memory);
  RecordingStore recording(below);
  KeyHandle key = 0;
  // Allowed because K exists; the handle has full access, so the refusal of SetValue next is not
  // for want of rights.
  ASSERT_EQ(recording.CreateKey(kHKLM, "K", reg::kKeyAllAccess, &key), reg::kSuccess);
  EXPECT_EQ(recording.SetValue(key, "w", reg::kRegSz, std::string(1, '\0')), reg::kAccessDenied);
  recording.CloseKey(key);
  EXPECT_EQ(recording.CreateKey(kHKLM, "New", reg::kKeyAllAccess, &key), reg::kAccessDenied);
  ASSERT_EQ(recording.OpenKey(kHKLM, "K", reg::kKeyRead, &key), reg::kSuccess);
  // The rights are checked when the deletion is asked for, not first when it is applied, so the
  // record does not fill with deletions the handle could not make.
  EXPECT_EQ(recording.DeleteValue(key, "v"), reg::kAccessDenied);
  EXPECT_EQ(recording.DeleteOpenKey(key), reg::kAccessDenied);
  recording.CloseKey(key);
  EXPECT_EQ(recording.DeleteKey(kHKU, ".Default"), reg::kAccessDenied);
  // An empty name means the root key itself, which cannot be deleted.
  EXPECT_EQ(recording.DeleteKey(kHKLM, ""), reg::kAccessDenied);
  recording.Commit();
  // The commit stops at the layer and is not passed to the store.
  EXPECT_EQ(below.commits, 0);
  EXPECT_THAT(recording.Record(), IsEmpty());
  // K still has its one value and nothing new, so none of the refused calls had an effect.
  EXPECT_EQ(Dump(memory, "HKEY_LOCAL_MACHINE\\K"), (std::vector<std::string>{"=v"}));
}

TEST(RecordingStoreTest, ApplyingGivesTheDeletionsThatWentInTheirOrder) {
  MemoryStore store;
  BuildTree(store, Under("HKEY_LOCAL_MACHINE\\P", {"A", "B", "C=v"}));
  RecordingStore recording(store);
  // B goes before A, the reverse of the order they were built in, so a result sorted by name would
  // be noticed.
  for (const char* key : {"P\\B", "P\\A"}) ASSERT_EQ(recording.DeleteKey(kHKLM, key), reg::kSuccess);
  KeyHandle c = 0;
  ASSERT_EQ(recording.OpenKey(kHKLM, "P\\C", reg::kKeyAllAccess, &c), reg::kSuccess);
  // Stored as "v" but asked for as "V", and the result below names it as it was asked for.
  ASSERT_EQ(recording.DeleteValue(c, "V"), reg::kSuccess);
  recording.CloseKey(c);
  // Another program takes A first.
  ASSERT_EQ(store.DeleteKey(kHKLM, "P\\A"), reg::kSuccess);

  // A is left out because the store no longer had it when its turn came. That failure does not
  // stop the rest: the value of C, recorded after A, is still deleted.
  EXPECT_THAT(Named(recording.Apply()),
              ElementsAre(u"\\REGISTRY\\Machine\\P\\B", u"\\REGISTRY\\Machine\\P\\C=V"));
  // Only C is left, without its value.
  EXPECT_EQ(Dump(store, "HKEY_LOCAL_MACHINE\\P"), std::vector<std::string>{"C"});
}

}  // namespace
}  // namespace tidra
