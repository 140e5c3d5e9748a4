/*
 * Carries out the keep command on the user's list and builds the list for a single run. Keep
 * checks its arguments, reads and parses the file, then has KeepListAdding or KeepListRemoving
 * derive a complete new text, which Replace writes; no text back means nothing to change.
 * KeepListForRun puts its extra keys through the same ParseKeptEntry, but joins them to the list
 * in memory only.
 */
#include "core/app/cli_keep.h"

#include <optional>
#include <string_view>

#include "core/app/cli_commands.h"
#include "core/platform/user_files.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

// An entry as a message names it: its key, and the value after it.
std::string Named(const KeptEntry& entry) {
  // The value is cleared on a copy so that Line() gives the key alone. An entry without a value
  // names just its key, while an empty value name is shown as (Default).
  KeptEntry key = entry;
  key.value.reset();
  if (!entry.value) return OneLine(key.Line());
  const std::string value = entry.value->empty() ? std::string("(Default)") : Utf16ToUtf8(*entry.value);
  return Fill(Tr("%s (value %s)"), {OneLine(key.Line()), OneLine(value)});
}

[[noreturn]] void KeepUsage() { UsageError(Tr("keep takes list, add KEY [VALUE] or remove KEY [VALUE]")); }

// args still holds the action in front, so two or three are right: {"add", KEY} passes no value,
// and {"add", KEY, ""} passes an empty one, which is not the same.
KeptEntry EntryOf(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) KeepUsage();
  std::string why;
  const std::optional<std::string_view> value =
      args.size() == 3 ? std::optional<std::string_view>(args[2]) : std::nullopt;
  std::optional<KeptEntry> entry = ParseKeptEntry(args[1], value, &why);
  if (!entry) UsageError(why);
  return std::move(*entry);
}

}  // namespace

int Keep(CliSystem& system, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) KeepUsage();
  const std::string& action = args.front();
  if (action != "list" && action != "add" && action != "remove") KeepUsage();
  if (action == "list" && args.size() != 1) KeepUsage();
  // The arguments first: a usage error changes nothing and reads nothing.
  const std::optional<KeptEntry> entry = action == "list" ? std::nullopt : std::optional<KeptEntry>(EntryOf(args));

  UserFiles& files = system.Files();
  const std::string path = files.KeepListPath();
  // A file that is not there counts as empty text, so the first add can create the list.
  const std::string text = files.ReadIfThere(path).value_or("");
  const KeepList list = ParseKeepList(text, path);  // a list that does not parse is not edited
  if (!entry) {
    for (const KeptEntry& kept : list) out << kept.Line() << '\n';
    if (list.empty()) err << "tidra-cli: " << Fill(Tr("the keep list %s has no entries"), {path}) << '\n';
    return 0;
  }
  if (action == "add") {
    // The edit starts from the file's text, not from the parsed list.
    const std::optional<std::string> added = KeepListAdding(text, *entry);
    if (!added) {
      err << "tidra-cli: " << Fill(Tr("%s is in the keep list already; nothing was changed"), {Named(*entry)}) << '\n';
      return 0;
    }
    files.Replace(path, *added);
    out << Fill(Tr("%s added to the keep list %s"), {Named(*entry), path}) << '\n';
    return 0;
  }
  const std::optional<std::string> removed = KeepListRemoving(text, *entry);
  if (!removed) {
    err << "tidra-cli: " << Fill(Tr("%s is not in the keep list; nothing was changed"), {Named(*entry)}) << '\n';
    return 1;
  }
  files.Replace(path, *removed);
  out << Fill(Tr("%s removed from the keep list %s"), {Named(*entry), path}) << '\n';
  return 0;
}

KeepList KeepListForRun(CliSystem& system, const std::vector<std::string>& keys) {
  KeepList added;
  for (const std::string& key : keys) {
    std::string why;
    std::optional<KeptEntry> entry = ParseKeptEntry(key, std::nullopt, &why);
    if (!entry) UsageError(Fill(Tr("--keep: %s"), {why}));
    added.push_back(std::move(*entry));
  }
  // Read after the keys are parsed, so a bad --keep is reported before any error in the file.
  KeepList list = ReadKeepList(system.Files());
  list.insert(list.end(), added.begin(), added.end());
  return list;
}

}  // namespace tidra
