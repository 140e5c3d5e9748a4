#pragma once
// KeepingStore: a layer over a store through which the clean-ups run when the keep list has
// entries (keep_list.h). It refuses, as the registry refuses a deletion (kAccessDenied):
// - deleting a kept key, a key below one, or a key on the way to one (or to a kept value's key),
//   so that the empty-key clean-up leaves the whole path;
// - removing a value of a kept key or of a key below one, and removing a kept value.
// Everything else passes to the store below.
//
// Keys compare where they really are, not as they are spelled: each entry is looked up once, when
// the layer is made, through the store (OpenKeyW, QueryKeyPathW), so HKEY_CLASSES_ROOT and
// HKEY_LOCAL_MACHINE\Software\Classes, HKEY_CURRENT_USER and the user's key under HKEY_USERS, and
// a path through a link and the link's target are one key. An entry that does not exist yet keeps
// the keys on its way that do, and the names after them as written; a link on the way is kept as
// itself too. Each deletion asks the store below where its key is, so it works over any store, the
// recording layer of a dry run or a backup included.
//
// The layer notes what it spared, each once, in the order it first refused it: the kept entry that
// a clean-up would otherwise have deleted (a deletion in it or below it), or, on the way to an
// entry, the key refused itself when the entry does not exist or the key is a link. They are
// registry paths as the deletion lines print them ("HKEY_CURRENT_USER\Software\X", a value as
// "PATH\tNAME", "(Default)" for the unnamed one).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/forwarding_store.h"
#include "core/registry/keep_list.h"

namespace tidra {

class KeepingStore : public ForwardingStore {
 public:
  // target outlives the layer. The entries are looked up in target now.
  KeepingStore(RegistryStore& target, const KeepList& list);

  // What was spared so far.
  const std::vector<std::u16string>& Spared() const { return spared_; }

  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override;
  RegStatus DeleteOpenKey(KeyHandle key) override;
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override;
  RegStatus DeleteValueW(KeyHandle key, std::u16string_view name) override;

 private:
  // A key on the way to an entry: how the spared list names it, and whether every entry it leads
  // to exists (then those are what a refusal spares, not the key itself).
  struct Way {
    std::u16string shown;
    bool leads_to_missing = false;
    std::vector<std::u16string> values;  // the kept values of this very key, as shown
  };

  void Resolve(const KeptEntry& entry);
  // Notes the key at path (its full name, as stored) and every key above it as on the way.
  void AddWay(const std::u16string& path, bool leads_to_missing);
  // Where the key open at handle really is, folded, and as the spared list shows it; false when
  // the store below cannot say.
  bool Place(KeyHandle handle, std::u16string* folded, std::u16string* shown);
  // The decision for a key at folded; notes what it spares.
  bool KeepsKey(const std::u16string& folded, bool is_link);
  // The kept key that folded is, or lies below; null for none.
  const std::u16string* KeptAbove(const std::u16string& folded) const;
  RegStatus RemoveValue(KeyHandle key, std::u16string_view name,
                        const std::function<RegStatus()>& remove);
  void Note(const std::u16string& shown);

  std::u16string current_user_;
  std::map<std::u16string, std::u16string> keys_;  // kept keys by folded full name -> shown
  std::map<std::u16string, Way> way_;              // keys on the way, folded, the kept keys too
  // Kept values: folded full name of the key -> folded value name -> shown.
  std::map<std::u16string, std::map<std::u16string, std::u16string>> values_;
  std::set<std::u16string> noted_;
  std::vector<std::u16string> spared_;
};

}  // namespace tidra
