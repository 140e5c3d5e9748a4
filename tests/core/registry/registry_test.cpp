// The accessor over the in-memory store: key-path resolution, listing, DeleteTree, values, and
// what its release does with handles and the store's commit.

#include "core/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/registry/memory_store.h"
#include "core/registry/winutil.h"
#include "testing/faulty_store.h"
#include "testing/registry_tree.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::BuildTree;
using testing::Dump;
using testing::J;
using testing::KeyExists;

// Drives a TRegistry over a seeded store and then judges it by what it left there: the tree as
// Dump and KeyExists read it, and the handles still open. The fixture rebuilds the same small tree
// for each test, and marker values tell which key is current. Where a call has to fail or be
// recorded, a FaultyStore goes between the accessor and the in-memory store, while the checks go
// on reading the store below. Tests of the release give the accessor a scope of its own, because
// the commit happens when the accessor is destroyed.
constexpr KeyHandle kHKCU = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);

// Every key of the tree carries one value naming it, so the current key shows in ListValues.
class RegistryTest : public ::testing::Test {
 protected:
  // An entry is a key path, and what follows '=' names a value to put in that key:
  // "HKEY_CURRENT_USER\Software\A=A" makes the key Software\A holding a value called A.
  void SetUp() override {
    BuildTree(store_, {"HKEY_CURRENT_USER=root", "HKEY_CURRENT_USER\\Software=Software",
                       "HKEY_CURRENT_USER\\Software\\A=A", "HKEY_CURRENT_USER\\Software\\A\\B=B",
                       "HKEY_CURRENT_USER\\Software\\Locked=Locked",
                       "HKEY_LOCAL_MACHINE\\Software=HKLM-Software"});
    // The key stays in the tree and still shows in Dump, but opening it for full access is
    // refused. That gives the tests a failure other than a missing key.
    store_.DenyFullAccess(kHKCU, "Software\\Locked");
  }

  // The marker value of the current key, or "<none>".
  static std::string Current(TRegistry& registry) {
    // ListValues also gives an empty list when no key is current, so without this test "no key"
    // and "key without values" would look alike.
    if (!registry.CurrentKey()) return "<none>";
    std::vector<std::string> values;
    registry.ListValues(values);
    // The first value is enough because a seeded key has one marker. A key that a test has just
    // created has none and shows as "<empty>".
    return values.empty() ? "<empty>" : values.front();
  }

  // Belongs to the fixture, so it outlives the accessors made in the test bodies, which still
  // close handles and commit while they are destroyed.
  MemoryStore store_;
};

TEST_F(RegistryTest, StartsAtCurrentUserWithNoCurrentKey) {
  TRegistry registry(store_);
  EXPECT_EQ(registry.RootKey(), kHKCU);
  EXPECT_FALSE(registry.CurrentKey());
}

TEST_F(RegistryTest, OpenPathResolvesKeyPaths) {
  struct Case {
    const char* start;  // key path opened first; nullptr: none current
    const char* path;
    bool create;
    bool opens;
    const char* current_after;
  };
  // A leading backslash starts at the root; other paths start at the current key, or at the root
  // when there is none. So after \Software\A the path "Software" means Software\A\Software, which
  // is missing, while "\" goes back to the root and "" stays on A. The rows share store_, so what
  // a create row makes is still there for the rows after it.
  const Case cases[] = {
      {nullptr, "\\Software\\A", false, true, "A"},
      {nullptr, "Software\\A", false, true, "A"},  // relative, from the root
      {nullptr, "", false, true, "root"},
      {nullptr, "\\", false, true, "root"},
      {"\\Software\\A", "B", false, true, "B"},  // relative, from the current key
      {"\\Software\\A", "\\Software", false, true, "Software"},
      {"\\Software\\A", "", false, true, "A"},
      {"\\Software\\A", "\\", false, true, "root"},
      {"\\Software\\A", "Software", false, false, "A"},  // no A\Software
      {"\\Software\\A", "Missing", false, false, "A"},
      {nullptr, "\\Missing", false, false, "<none>"},
      {"\\Software\\A", "\\Software\\Locked", false, false, "A"},
      {"\\Software\\A", "\\Software\\Locked", true, false, "A"},
      {nullptr, "\\Software\\Locked\\Below", true, false, "<none>"},
      {"\\Software\\A", "New\\Deeper", true, true, "<empty>"},
      {nullptr, "\\Software\\A\\B", true, true, "B"},  // create opens an existing key
      {nullptr, "", true, true, "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start ? c.start : "(none)") + " then " + c.path);
    // A new accessor for each row starts without a current key, and the previous one has given up
    // its handle by then, so the handle count below starts from zero.
    TRegistry registry(store_);
    if (c.start) {
      ASSERT_TRUE(registry.OpenPath(c.start, false));
    }
    // The handle is kept, not just the marker: a failed open must leave the very same handle
    // current, and closing and reopening the old key could pass a check by name.
    const auto before = registry.CurrentKey();
    EXPECT_EQ(registry.OpenPath(c.path, c.create), c.opens);
    EXPECT_EQ(Current(registry), c.current_after);
    if (!c.opens) {
      EXPECT_EQ(registry.CurrentKey(), before);
    }
    // The replaced key was closed: only the current one is open.
    EXPECT_EQ(store_.OpenHandleCount(), registry.CurrentKey() ? 1u : 0u);
  }
  // Create makes the missing keys in between as well: New did not exist before the row that asked
  // for New\Deeper.
  EXPECT_TRUE(KeyExists(store_, "HKEY_CURRENT_USER\\Software\\A\\New\\Deeper"));
  // A false result alone would not show that the refused create left nothing behind.
  EXPECT_FALSE(KeyExists(store_, "HKEY_CURRENT_USER\\Software\\Locked\\Below"));
}

TEST_F(RegistryTest, SelectRootClosesTheCurrentKeyOnlyWhenTheRootChanges) {
  TRegistry registry(store_);
  ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
  // Selecting the root that is already selected must not count as a change, or callers that set it
  // again would lose their current key.
  registry.SelectRoot(kHKCU);
  EXPECT_EQ(Current(registry), "A");
  registry.SelectRoot(kHKLM);
  EXPECT_FALSE(registry.CurrentKey());
  EXPECT_EQ(store_.OpenHandleCount(), 0u);
  // Both hives have a Software key, so the marker tells whether the relative path now starts at
  // the new root.
  ASSERT_TRUE(registry.OpenPath("Software", false));
  EXPECT_EQ(Current(registry), "HKLM-Software");
}

TEST_F(RegistryTest, ListingsFollowTheStoreAndEmptyTheListWithoutACurrentKey) {
  // Names are given out of order, b before A and zeta before Alpha, so a listing in order of
  // creation would fail. The entry ending in '=' makes the unnamed value.
  BuildTree(store_, {"HKEY_CURRENT_USER\\L\\b", "HKEY_CURRENT_USER\\L\\A", "HKEY_CURRENT_USER\\L=",
                     "HKEY_CURRENT_USER\\L=zeta", "HKEY_CURRENT_USER\\L=Alpha"});
  TRegistry registry(store_);
  // The old texts must be gone afterwards: the listings replace what the caller's list holds even
  // when there is nothing to read.
  std::vector<std::string> list = {"old", "texts"};
  registry.ListSubkeys(list);
  EXPECT_THAT(list, IsEmpty());
  list = {"old"};
  registry.ListValues(list);
  EXPECT_THAT(list, IsEmpty());

  ASSERT_TRUE(registry.OpenPath("L", false));
  registry.ListSubkeys(list);
  EXPECT_THAT(list, ElementsAre("A", "b"));
  // The list still holds the subkeys A and b here, so this also checks that values are not
  // appended to them.
  registry.ListValues(list);
  EXPECT_THAT(list, ElementsAre("", "Alpha", "zeta"));  // the unnamed value first, as ""
}

TEST_F(RegistryTest, DeleteTreeRemovesThreeLevelsAndLeavesParentValuesAndCurrentKey) {
  struct Case {
    const char* current;  // opened before the call
    const char* path;
  };
  // The same key P\T is reached from its parent as current key, by absolute path while an
  // unrelated key is current, and from the root with no current key.
  for (const Case& c : {Case{"\\P", "T"}, Case{"\\Software\\A", "\\P\\T"}, Case{nullptr, "P\\T"}}) {
    SCOPED_TRACE(c.path);
    // Each row destroys the tree, so it gets a store of its own and not the fixture's.
    MemoryStore fresh;
    // Passes calls on to fresh and keeps in deleted the names given to DeleteKey, which is how the
    // order of deletion can be checked.
    testing::FaultyStore store(fresh);
    BuildTree(fresh, {"HKEY_CURRENT_USER\\Software\\A=A", "HKEY_CURRENT_USER\\P=pv",
                      "HKEY_CURRENT_USER\\P\\T=tv", "HKEY_CURRENT_USER\\P\\T\\A\\B\\C=deep",
                      "HKEY_CURRENT_USER\\P\\T\\A\\B2", "HKEY_CURRENT_USER\\P\\T\\A2=x",
                      "HKEY_CURRENT_USER\\P\\Sibling"});
    TRegistry registry(store);
    if (c.current) {
      ASSERT_TRUE(registry.OpenPath(c.current, false));
    }
    const auto current = registry.CurrentKey();

    EXPECT_TRUE(registry.DeleteTree(c.path));

    EXPECT_EQ(registry.CurrentKey(), current);
    // The walk opens keys of its own on the way down; what may be left open is the current key, if
    // there was one.
    EXPECT_EQ(fresh.OpenHandleCount(), current ? 1u : 0u);
    // "=pv" is the value of P itself. The order checked next comes from walking T: A2 goes first,
    // then inside A first B2, then C below B, then B and A, and T last. The lower keys are deleted
    // by their bare names, but T by a path that depends on the row, hence EndsWith.
    EXPECT_THAT(Dump(fresh, "HKEY_CURRENT_USER\\P"), ElementsAre("=pv", "Sibling"));
    // Deepest first, the last name at each level first.
    EXPECT_THAT(store.deleted, ElementsAre("A2", "B2", "C", "B", "A", ::testing::EndsWith("T")));
    // Both keys used as current hold a marker value, so an empty list here would mean that the
    // handle no longer works.
    if (current) {
      std::vector<std::string> values;
      registry.ListValues(values);
      EXPECT_FALSE(values.empty());  // still open and usable
    }
  }
}

TEST_F(RegistryTest, DeleteTreeGoesOnPastASubkeyThatCannotGo) {
  BuildTree(store_, {"HKEY_CURRENT_USER\\P\\a", "HKEY_CURRENT_USER\\P\\Locked\\Inner",
                     "HKEY_CURRENT_USER\\P\\z\\y"});
  // With the last name taken first, the order is z, Locked, a. That a is gone as well shows that
  // the walk continues after the refusal. P itself must stay because Locked is still below it, and
  // so the call reports false.
  store_.DenyFullAccess(kHKCU, "P\\Locked");
  TRegistry registry(store_);
  EXPECT_FALSE(registry.DeleteTree("\\P"));
  EXPECT_THAT(Dump(store_, "HKEY_CURRENT_USER\\P"), ElementsAre("Locked", "Locked\\Inner"));
}

// A link in the tree goes as the link; its target stays, whether it lies outside the tree, above
// it (a loop) or nowhere. A link on the way to the key is followed.
TEST_F(RegistryTest, DeleteTreeDeletesALinkInsideItAsTheLink) {
  const std::string tree = "HKEY_LOCAL_MACHINE\\Software\\Tree";
  BuildTree(store_, testing::Under(tree, {"=own", "Real\\Deep=v"}));
  BuildTree(store_, {"HKEY_LOCAL_MACHINE\\Software\\Outside\\Child=o"});
  testing::MakeLink(store_, tree + "\\Real\\Out", "HKEY_LOCAL_MACHINE\\Software\\Outside");
  // Following this link would lead back into the tree being deleted, and the walk would not end.
  testing::MakeLink(store_, tree + "\\Loop", tree);
  testing::MakeLink(store_, tree + "\\Dangling", "HKEY_LOCAL_MACHINE\\Software\\Nowhere");
  // Lies outside the tree and points at it, so the same link can serve both as a step on the way
  // and as the key to delete.
  testing::MakeLink(store_, "HKEY_LOCAL_MACHINE\\Software\\Alias", tree);
  testing::FaultyStore faulty(store_);

  TRegistry registry(faulty);
  registry.SelectRoot(kHKLM);
  // Alias is followed as an earlier part of the path, so the Real that goes is the one in the
  // tree. The link Out inside it must go without taking Outside along.
  EXPECT_TRUE(registry.DeleteTree("\\Software\\Alias\\Real"));
  EXPECT_FALSE(KeyExists(store_, tree + "\\Real"));
  // BuildTree gives a value its name plus "-data" as text, so "own-data" shows that the value of
  // the tree's top key is untouched.
  EXPECT_EQ(testing::StringValue(store_, tree, "own"), "own-data");
  EXPECT_THAT(Dump(store_, "HKEY_LOCAL_MACHINE\\Software\\Outside"), ElementsAre("Child", "Child=o"));

  // The key itself may be a link.
  EXPECT_TRUE(registry.DeleteTree("\\Software\\Alias"));
  EXPECT_FALSE(KeyExists(store_, "HKEY_LOCAL_MACHINE\\Software\\Alias"));
  // Here Alias is the last part of the path and goes as the link. Had it been followed, the tree
  // and this value would be gone.
  EXPECT_EQ(testing::StringValue(store_, tree, "own"), "own-data");

  // Loop and Dangling are still in the tree at this point, so this call has to get past both.
  EXPECT_TRUE(registry.DeleteTree("\\Software\\Tree"));
  EXPECT_FALSE(KeyExists(store_, tree));
  // The list checked next shows the two ways of deleting: Deep and Real come from the first call
  // and Tree from the last, while the second call adds nothing because it removed just a link.
  EXPECT_TRUE(KeyExists(store_, "HKEY_LOCAL_MACHINE\\Software\\Outside\\Child"));
  // Only the keys of the tree were deleted by name; the links went as themselves.
  EXPECT_THAT(faulty.deleted, ElementsAre("Deep", "Software\\Alias\\Real", "Software\\Tree"));
  EXPECT_EQ(store_.OpenHandleCount(), 0u);
}

TEST_F(RegistryTest, DeleteTreeOfAMissingKeyFailsQuietly) {
  TRegistry registry(store_);
  ASSERT_TRUE(registry.OpenPath("\\Software", false));
  // The path starts at the current key Software and fails at its first part. The caller gets false
  // and no exception.
  EXPECT_FALSE(registry.DeleteTree("Nothing\\Here"));
  EXPECT_EQ(Current(registry), "Software");
}

TEST_F(RegistryTest, TheCurrentKeyCanBeDeletedAndThenClosed) {
  TRegistry registry(store_);
  ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
  // The accessor's own handle is open on the key meanwhile. Deletion goes ahead, and the handle
  // stays until it is closed.
  EXPECT_TRUE(registry.DeleteTree("\\Software\\A"));
  EXPECT_FALSE(KeyExists(store_, "HKEY_CURRENT_USER\\Software\\A"));
  std::vector<std::string> list = {"old"};
  // On a deleted key the accessor answers as if there were nothing to read or remove; it raises no
  // error.
  registry.ListValues(list);
  EXPECT_THAT(list, IsEmpty());
  EXPECT_FALSE(registry.RemoveValue("A"));
  // Closing is still needed, since the handle counts as open although its key is gone.
  registry.CloseCurrent();
  EXPECT_FALSE(registry.CurrentKey());
  EXPECT_EQ(store_.OpenHandleCount(), 0u);
}

TEST_F(RegistryTest, RemoveValue) {
  TRegistry registry(store_);
  EXPECT_FALSE(registry.RemoveValue("A"));  // no current key
  ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
  EXPECT_FALSE(registry.RemoveValue("absent"));
  EXPECT_TRUE(registry.RemoveValue("a"));  // names compare without case
  // Just the marker of A has gone; the subkey B and its value are left alone.
  EXPECT_THAT(Dump(store_, "HKEY_CURRENT_USER\\Software\\A"), ElementsAre("B", "B=B"));
}

TEST_F(RegistryTest, PutStringWritesTheBytesAndOneZero) {
  TRegistry registry(store_);
  ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
  KeyHandle key = 0;
  // A second handle, straight from the store, lets the test read the raw type and bytes without
  // going through the accessor.
  ASSERT_EQ(store_.OpenKey(kHKCU, "Software\\A", reg::kKeyAllAccess, &key), reg::kSuccess);
  // The value starts as a DWORD under another spelling, so PutString("v") has to find V without
  // regard to case and replace its type along with its data.
  ASSERT_EQ(store_.SetValue(key, "V", reg::kRegDword, std::string("\1\0\0\0", 4)), reg::kSuccess);

  registry.PutString("v", J("C:\\表 msg"));
  std::uint32_t type = 0;
  std::string data;
  ASSERT_EQ(store_.QueryValue(key, "V", &type, &data), reg::kSuccess);
  EXPECT_EQ(type, reg::kRegSz);
  EXPECT_EQ(data, J("C:\\表 msg") + std::string(1, '\0'));

  // An empty text still has its terminating zero, so one byte is stored and not none.
  registry.PutString("Empty", "");
  ASSERT_EQ(store_.QueryValue(key, "Empty", &type, &data), reg::kSuccess);
  EXPECT_EQ(data, std::string(1, '\0'));
  // This handle was opened by the test and not by the accessor, which therefore won't close it.
  store_.CloseKey(key);
}

TEST_F(RegistryTest, PutStringFailureRaisesWithTheValueName) {
  testing::FaultyStore faulty(store_);
  const std::string expected = J("'表示' の設定に失敗しました");
  {
    TRegistry registry(store_);
    try {
      registry.PutString(J("表示"), "x");  // no current key
      // Without this line, a PutString that returned normally would let the test pass, as the
      // check sits in the handler.
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
  {
    // Now a key is current and the store refuses the write. The message must be the same as for a
    // missing current key.
    faulty.fail_set_value = true;
    TRegistry registry(faulty);
    ASSERT_TRUE(registry.OpenPath("\\Software", false));
    try {
      registry.PutString(J("表示"), "x");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.what(), expected);
    }
    // The failed write must leave the accessor usable, with its key still open.
    EXPECT_EQ(Current(registry), "Software");
  }
}

TEST_F(RegistryTest, ReadStringAndReadDwordGiveValuesOfTheirTypesOnly) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\A";
  testing::SetString(store_, key, "Sz", J("表示"));
  // Three characters and a zero. The text must come back as "%x%", with the variable not expanded.
  testing::SetValue(store_, key, "Expand", reg::kRegExpandSz, std::string("%x%\0", 4));
  // Six bytes with a zero in the middle: reading stops at the first one and gives "ab".
  testing::SetValue(store_, key, "Cut", reg::kRegSz, std::string("ab\0cd\0", 6));
  // Stored data need not end in a zero; the two bytes must still come back whole.
  testing::SetValue(store_, key, "NoZero", reg::kRegSz, "ab");
  testing::SetString(store_, key, "Empty", "");
  testing::SetValue(store_, key, "Multi", reg::kRegMultiSz, std::string("a\0b\0\0", 5));
  // Four different bytes with the top bit set, so a wrong byte order or a signed conversion would
  // show.
  testing::SetDword(store_, key, "Dword", 0x81020304);
  testing::SetValue(store_, key, "Short", reg::kRegDword, std::string("\1\0\0", 3));
  // The same four bytes would make a valid DWORD; the type alone must rule it out.
  testing::SetValue(store_, key, "Binary", reg::kRegBinary, std::string("\1\0\0\0", 4));

  TRegistry registry(store_);
  EXPECT_EQ(registry.ReadString("Sz"), std::nullopt);  // no current key
  EXPECT_EQ(registry.ReadDword("Dword"), std::nullopt);
  ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
  EXPECT_EQ(registry.ReadString("sz"), J("表示"));  // names compare without case
  EXPECT_EQ(registry.ReadString("Expand"), "%x%");
  EXPECT_EQ(registry.ReadString("Cut"), "ab");
  EXPECT_EQ(registry.ReadString("NoZero"), "ab");
  // A value that is there but empty gives "", which callers can tell from nullopt for an absent
  // one.
  EXPECT_EQ(registry.ReadString("Empty"), "");
  EXPECT_EQ(registry.ReadString("Multi"), std::nullopt);
  EXPECT_EQ(registry.ReadString("Dword"), std::nullopt);
  EXPECT_EQ(registry.ReadString("Absent"), std::nullopt);
  EXPECT_EQ(registry.ReadDword("DWORD"), 0x81020304u);
  EXPECT_EQ(registry.ReadDword("Short"), std::nullopt);
  EXPECT_EQ(registry.ReadDword("Binary"), std::nullopt);
  EXPECT_EQ(registry.ReadDword("Sz"), std::nullopt);
  EXPECT_EQ(registry.ReadDword("Absent"), std::nullopt);
  EXPECT_EQ(Current(registry), "A");  // reading leaves the current key as it was
}

TEST_F(RegistryTest, ReleaseClosesTheCurrentKeyAndCommits) {
  testing::FaultyStore faulty(store_);
  {
    TRegistry registry(faulty);
    ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
    // Opening a key does not commit; the commit belongs to the release at the end of this scope.
    EXPECT_EQ(faulty.commits, 0);
  }
  EXPECT_EQ(store_.OpenHandleCount(), 0u);
  EXPECT_EQ(faulty.commits, 1);
}

TEST_F(RegistryTest, AFailedCommitReachesTheCaller) {
  testing::FaultyStore faulty(store_);
  faulty.commit_error = "disk full";
  bool thrown = false;
  try {
    // The failing commit runs in this object's destructor at the end of the try block, so the
    // destructor has to be one that may throw.
    TRegistry registry(faulty);
    ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
    registry.PutString("x", "y");
  } catch (const Exception& e) {
    // Records that the handler ran; if the destructor swallowed the error, nothing else here would
    // notice.
    thrown = true;
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(faulty.commits, 1);
  // The handle must be closed even when the commit throws.
  EXPECT_EQ(store_.OpenHandleCount(), 0u);
}

TEST_F(RegistryTest, AFailedCommitDuringAnErrorLetsTheFirstErrorThrough) {
  testing::FaultyStore faulty(store_);
  faulty.commit_error = "disk full";
  try {
    TRegistry registry(faulty);
    ASSERT_TRUE(registry.OpenPath("\\Software\\A", false));
    registry.RemoveValue("A");
    // The accessor is now destroyed while this exception unwinds the stack. A second exception
    // leaving its destructor would end the program through std::terminate, so the commit's error
    // has to be dropped.
    throw std::runtime_error("first");
  } catch (const Exception&) {
    ADD_FAILURE() << "the commit's error replaced the first one";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(faulty.commits, 1);  // it was tried
  EXPECT_EQ(store_.OpenHandleCount(), 0u);

  // Inside a handler of an earlier error, a new accessor still reports its own failed commit.
  try {
    // Once a handler has caught it, an exception no longer counts as in flight. The destructor
    // must tell unwinding from merely running inside a handler, or this commit error would be
    // lost.
    throw std::runtime_error("earlier");
  } catch (const std::runtime_error&) {
    // No key was opened and nothing was written, yet the release still commits and so still
    // throws.
    EXPECT_THROW({ TRegistry registry(faulty); }, Exception);
  }
}

TEST_F(RegistryTest, KanjiKeyNamesStayWhole) {
  // 表 ends in 0x5C; a byte-wise split would make "表示" two keys.
  const std::string hyo = J("表");
  const std::string hyoji = J("表示");
  TRegistry registry(store_);
  // Create has to split this path into exactly three keys, although the bytes of both kanji names
  // contain the code of a backslash.
  ASSERT_TRUE(registry.OpenPath("\\Software\\" + hyo + "\\" + hyoji, true));
  registry.PutString(hyo, hyoji);
  // The parent has no value of its own, so two entries are expected: the subkey, and the value in
  // it whose name is the shorter word.
  EXPECT_THAT(Dump(store_, "HKEY_CURRENT_USER\\Software\\" + hyo),
              ElementsAre(hyoji, hyoji + "=" + hyo));
  registry.CloseCurrent();

  ASSERT_TRUE(registry.OpenPath("\\Software\\" + hyo, false));
  std::vector<std::string> names;
  registry.ListSubkeys(names);
  EXPECT_THAT(names, ElementsAre(hyoji));
  // The name goes back in just as ListSubkeys gave it, here as a path relative to the current key.
  ASSERT_TRUE(registry.OpenPath(hyoji, false));
  registry.ListValues(names);
  EXPECT_THAT(names, ElementsAre(hyo));
  EXPECT_TRUE(registry.RemoveValue(hyo));
  registry.CloseCurrent();

  // The current key was closed, so this relative path starts at the root.
  EXPECT_TRUE(registry.DeleteTree("Software\\" + hyo));
  EXPECT_FALSE(KeyExists(store_, "HKEY_CURRENT_USER\\Software\\" + hyo));
  // The seeded part must be as it was; a name cut in two could have touched or left other keys
  // under Software.
  EXPECT_THAT(Dump(store_, "HKEY_CURRENT_USER\\Software"),
              ElementsAre("=Software", "A", "A=A", "A\\B", "A\\B=B", "Locked", "Locked=Locked"));
}

}  // namespace
}  // namespace tidra
