/*
 * Builds the text for tidra-cli's general help, for one command's help and for its version line,
 * out of constant parts. HelpFor picks the parts that differ between a registry that belongs to a
 * prefix and the running system's, and Help and CommandHelp take its result, so both must be given
 * the same kind of registry to agree. The clean-ups' part is generated from the rows the caller
 * passes. Parts are stored untranslated and looked up only while a text is being built; the usage
 * lines skip that lookup and read alike in every language. Nothing is printed here: the functions
 * return strings and share no changing state.
 */
#include "core/app/cli_help.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "core/text/translate.h"

namespace tidra {
namespace {

// The help, in parts: each command's help is its usage line and its part.
// Usage lines after "tidra-cli " and, where the registry is a prefix's, "[--prefix DIR] ".
constexpr std::string_view kCleanUsage = "clean [OPTION...] [--dry-run] [--backup FILE] [--quiet]\n";
// Each usage text brings its own line end. Help can therefore string them together, and the "\n"
// that CommandHelp adds after one gives the blank line before the description.
constexpr std::string_view kExportUsage = "export KEY [FILE]\n";
constexpr std::string_view kRestoreUsage = "restore FILE [--dry-run] [--force]\n";
constexpr std::string_view kHistoryUsage = "history [--json]\n";
constexpr std::string_view kUndoUsage = "undo [--dry-run]\n";

// Where the registry is a prefix's, with no "[--prefix DIR] ".
constexpr std::string_view kPrefixesUsage = "prefixes [--json]\n";

// The keep list is one per system: no "[--prefix DIR] ".
constexpr std::string_view kKeepUsage = "keep list | add KEY [VALUE] | remove KEY [VALUE]\n";

// Holds the program's name itself, because Help puts only the indent before it, not usage_head.
constexpr std::string_view kOtherUsage = "tidra-cli --help | --version | COMMAND --help\n";

// This text and kAboutRunning are alternatives for the same place in the general help; HelpFor
// chooses one. CommandHelp shows neither.
constexpr std::string_view kAboutPrefix = TrLater(
    "Deletes unneeded data from the registry of a Wine prefix (--prefix DIR, else $WINEPREFIX,\n"
    "else ~/.wine). No Wine program may be running in the prefix; a dry run and an export,\n"
    "which only read it, go ahead with a warning that the files may lag behind Wine.\n");
constexpr std::string_view kAboutRunning = TrLater(
    "Deletes unneeded data from the registry of the running system through the system's own\n"
    "functions (under Wine, the registry that Wine's server keeps), while its programs run.\n");
constexpr std::string_view kAboutOptions = TrLater(
    "Options may come before or after the command, and take their value as --name VALUE or\n"
    "--name=VALUE.\n");

// The clean command's help: the head, a line or more for each clean-up from its row (CleanHelp),
// then --all, which counts them, and the rest.
constexpr std::string_view kCleanHelpHead = TrLater(
    "clean options, run in this order whatever order they are given in:\n");
// The %s takes the number of clean-ups as a word, and a translation has to keep it. "Tokyo" and 81
// repeat the defaults of CleanOptions::kept_zone and kept_country, so a change there needs one
// here. There is no line end at the close because OptionHelp adds it.
constexpr std::string_view kCleanHelpAll = TrLater(
    "all %s (keeping the time zone \"Tokyo\" and the country 81\n"
    "unless --time-zone or --country say otherwise)");
// Laid out by hand, unlike the options that go through OptionHelp: the descriptions start after 27
// characters, the same as kTextColumn. Change the two together, in the translations as well.
constexpr std::string_view kCleanHelpTail = TrLater(
    "  -n, --dry-run            list what would be deleted and change nothing\n"
    "  --backup FILE            first save what will be deleted as a .reg file for regedit\n"
    "  -q, --quiet              show no progress: on a terminal, work that takes longer than\n"
    "                           half a second shows what it is doing on standard error\n"
    "\n"
    "Every deleted key is printed as \"- PATH\", every value removed on its own as\n"
    "\"- PATH<TAB>NAME\"; a summary line follows.\n");

// The keep list as a clean meets it: --keep among the options, and what a run with a list prints
// after the clean options' tail.
constexpr std::string_view kCleanHelpKeepOption = TrLater(
    "keep KEY, what lies below it and the keys on the way to it in\n"
    "this run, as if the keep list named it (may be repeated)");
constexpr std::string_view kCleanHelpKeep = TrLater(
    "Nothing that the keep list names is deleted (see keep). With a keep list, each kept entry\n"
    "that a clean-up would have deleted is printed as \"= PATH\" (a value as\n"
    "\"= PATH<TAB>NAME\"), and the summary counts them. A line of the list that cannot be read\n"
    "stops the run before anything is deleted, with the line's number.\n");

// The %s takes the path of the keep list from RegistryHelp::keep_list, which differs by system.
// Both users of this part pass it through Fill; a new one must do so too, or the reader sees the
// bare %s.
constexpr std::string_view kKeepHelp = TrLater(
    "keep edits the keep list (%s), which tidra-cli and the window\n"
    "both honour: no clean-up deletes a key it names, a key below one or a key on the way\n"
    "to one, nor removes a value it names or a value of such a key. One entry a line: a key\n"
    "path from its root (HKEY_CURRENT_USER\\Software\\Vendor; letter case ignored) and, after\n"
    "a tab, a value name (\"(Default)\" for the unnamed value); lines starting with # are\n"
    "comments.\n"
    "  list                     print the entries, one a line\n"
    "  add KEY [VALUE]          add the key, or its value, unless it is there already\n"
    "  remove KEY [VALUE]       remove it; when it is not there, say so (exit status 1)\n");

constexpr std::string_view kExportHelp = TrLater(
    "export writes KEY (e.g. HKEY_LOCAL_MACHINE\\Software\\Wine) and everything below it as a\n"
    "regedit file to FILE (UTF-16), or as UTF-8 text to standard output.\n");

constexpr std::string_view kRestoreHelp = TrLater(
    "restore puts the keys and values of a regedit file back (what --backup and export write,\n"
    "or a REGEDIT4 file in code page 932), deletion lines included. A file that does not\n"
    "parse is refused whole, with its line and column; otherwise each key and value written\n"
    "is printed as \"+ PATH\" or \"+ PATH<TAB>NAME\", each deletion as \"- ...\", and a summary\n"
    "follows. With -n or --dry-run nothing is written. A backup names the registry it was\n"
    "taken of (a comment after its first line); restoring it into another is refused\n"
    "unless --force is given.\n");

// Help recognises this part by comparing its text, in order to add kHistoryPrefixHelp straight
// after it, so no other part in that loop may have the same wording.
constexpr std::string_view kHistoryHelp = TrLater(
    "history lists the runs of tidra-cli and of the window that deleted something or\n"
    "failed, newest first: when, which program, the registry, the keys and values deleted,\n"
    "the backup and the result, undos included. With --json, a JSON array of the records,\n"
    "with the keys id, time, program, registry, launcher, name, cleanups, keys, values,\n"
    "backup, result, message and undoes. A line of the history file that is no record (cut\n"
    "short by a crash) is named in a warning and passed over.\n");
// Where --prefix names the registry.
constexpr std::string_view kHistoryPrefixHelp = TrLater("With --prefix DIR, history lists that prefix's runs only.\n");

constexpr std::string_view kUndoHelp = TrLater(
    "undo puts back what the newest run on the registry deleted (the newest that history\n"
    "lists for it, undos aside, that deleted something and is not undone yet) from that\n"
    "run's backup: it shows what it will write, as restore --dry-run does, restores the\n"
    "backup and records the undo in the history; a second undo undoes the run before.\n"
    "With -n or --dry-run it only shows. A run that kept no backup, a backup that is gone,\n"
    "or one of another registry is refused, and nothing is written.\n");

constexpr std::string_view kPrefixesHelp = TrLater(
    "prefixes lists the Wine prefixes that $WINEPREFIX, ~/.wine, winetricks and the launchers\n"
    "keep (Steam's Proton, native and Flatpak, Lutris, Bottles, native and Flatpak, Heroic and\n"
    "PlayOnLinux): one line each, its source, name, path, the size of its registry files in\n"
    "bytes, and \"served\" while a Wine server serves it (\"-\" otherwise), separated by tabs.\n"
    "With --json, a JSON array of objects with the keys source, name, path, registry_bytes and\n"
    "served. A launcher's file that cannot be read is passed over with a warning.\n");

// Like kFilesHelpRunning, shown in the general help and in that of clean and export, the commands
// that write a FILE. The version for prefixes also names the prefix's own registry files.
constexpr std::string_view kFilesHelpPrefix = TrLater(
    "The FILE of --backup and export must be new: when anything exists at that path already,\n"
    "above all one of the prefix's registry files under any name, nothing is written or\n"
    "deleted and the exit status is 1.\n");
constexpr std::string_view kFilesHelpRunning = TrLater(
    "The FILE of --backup and export must be new: when anything exists at that path already,\n"
    "nothing is written or deleted and the exit status is 1.\n");

// Where the registry is a prefix's: cleaning several.
constexpr std::string_view kManyHelp = TrLater(
    "Several prefixes: --prefix may be given more than once, and --every-prefix takes every\n"
    "prefix that \"tidra-cli prefixes\" lists. They are cleaned side by side, as the machine's\n"
    "cores allow, and each one's lines come in turn, after one line \"prefix DIR\"; one that a\n"
    "Wine server serves is passed over and named. A table follows: each prefix, the keys and\n"
    "values deleted, its backup and the result. --backup then names a folder, which gets a new\n"
    "file for each prefix, named after its source, name and the date\n"
    "(SOURCE-NAME-YYYY-MM-DD.reg, with -2, -3... where one stands).\n");

// What a clean-up passes over, and names.
constexpr std::string_view kPassedOverPrefix = TrLater(
    "A chosen clean-up whose registry file is read-only is passed over and named, and so is\n"
    "each key or value a clean-up cannot reach because code page 932 cannot hold its name.\n");
constexpr std::string_view kPassedOverRunning = TrLater(
    "Deleting in HKEY_LOCAL_MACHINE needs an administrator's rights (a prompt opened with \"Run\n"
    "as administrator\"): without them a chosen clean-up there is passed over and named, and\n"
    "so is each key or value a clean-up cannot reach because code page 932 cannot hold its\n"
    "name.\n");

// The last part of the general help and of each command's help, so nothing is added after its line
// end.
constexpr std::string_view kStatusHelp = TrLater(
    "Exit status: 0 done, 1 failure or a clean-up passed over, 2 usage error.\n");

// A part of the help in the reader's language. Each part is a whole literal, so its data() ends
// where the part does.
std::string Translated(std::string_view part) { return part.empty() ? std::string() : Tr(part.data()); }

// An option's help line: the option in a column of its own, continued lines indented to the text.
std::string OptionHelp(std::string option, std::string_view text) {
  // The column where descriptions begin, counted from 0. It matches the spacing typed by hand in
  // kCleanHelpTail, which follows these lines in the same list.
  constexpr std::size_t kTextColumn = 27;
  option = "  " + option;
  // Pads to the text column but leaves at least two spaces after a long option. "  --all" has 7
  // characters and is filled up to 27; one of 26 characters would become 28, pushing its first
  // line one column past the continued ones.
  option.resize(std::max(kTextColumn, option.size() + 2), ' ');
  for (const char c : text) {
    option += c;
    // Indents what follows a line end inside the text. A text that ended in "\n" would leave a
    // line of bare spaces, so callers pass it without one.
    if (c == '\n') option.append(kTextColumn, ' ');
  }
  return option + "\n";
}

// Spells out 0 to 12 in the reader's language; from 13 on the number is written in digits.
std::string CountWord(std::size_t n) {
  // The index is the number itself, so the order matters and a new word can only go at the end:
  // kWords[0] is "none", kWords[12] is "twelve".
  constexpr const char* kWords[] = {TrLater("none"),  TrLater("one"),    TrLater("two"),   TrLater("three"),
                                    TrLater("four"),  TrLater("five"),   TrLater("six"),   TrLater("seven"),
                                    TrLater("eight"), TrLater("nine"),   TrLater("ten"),   TrLater("eleven"),
                                    TrLater("twelve")};
  return n < std::size(kWords) ? Tr(kWords[n]) : std::to_string(n);
}

// Lists the rows in the order given. The head promises that this is the order the clean-ups run
// in, so steps must be the same sequence that the clean itself works through.
std::string CleanHelp(std::span<const CleanupRow> steps) {
  std::string help = Translated(kCleanHelpHead);
  for (const CleanupRow& row : steps) {
    std::string option = row.option;
    // An empty value_name marks an option that takes no value; the pointer is read unchecked, so
    // it must not be null. An option "--opt" with the value name "X" is shown as "--opt X". The
    // dashes have to be part of row.option, since none are added.
    if (*row.value_name != '\0') option += std::string(" ") + row.value_name;
    help += OptionHelp(option, Translated(row.help));
  }
  // The count comes from steps, so a row added to the table changes this line by itself: with
  // twelve rows it begins "all twelve". Translating before filling lets each language place the
  // word where it needs it.
  help += OptionHelp("--all", Fill(Translated(kCleanHelpAll), {CountWord(steps.size())}));
  help += OptionHelp("--keep KEY", Translated(kCleanHelpKeepOption));
  return help + Translated(kCleanHelpTail) + "\n" + Translated(kCleanHelpKeep);
}




// "Usage: " in the reader's language.
std::string UsageWord() { return Tr("Usage: "); }

// What --prefix does to history, where --prefix names the registry.
std::string HistoryPrefixHelp(const RegistryHelp& registry) {
  return registry.prefixes ? Translated(kHistoryPrefixHelp) : std::string();
}

}  // namespace

// The choice between the two sets of parts is made here alone; the functions below only read the
// fields. The values are matched to RegistryHelp's fields by position, so reordering the fields
// means reordering both lists, and the compiler need not notice two swapped texts.
RegistryHelp HelpFor(bool takes_prefix) {
  if (takes_prefix) {
    return {"tidra-cli [--prefix DIR] ", kAboutPrefix, kFilesHelpPrefix, kPassedOverPrefix, kManyHelp, true,
            "~/.config/tidra/keep.txt"};
  }
  // The empty text and the false switch off what concerns prefixes: the section on cleaning
  // several, the usage line and description of the prefixes command, and the extra sentence on
  // history.
  return {"tidra-cli ", kAboutRunning, kFilesHelpRunning, kPassedOverRunning, "", false,
          "%APPDATA%\\Tidra\\keep.txt"};
}

// Columns that a UTF-8 text takes on a terminal, which neither its bytes nor its characters give.
// Help uses it to line up usage lines under a translated "Usage: ".
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE4 would be negative and fail the comparison with
    // 0xE0, making a wide character count as one column.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a character and add nothing. A lead byte from 0xE0 up
    // starts a character of three or four bytes, counted as two columns as kana and kanji are;
    // shorter ones count as one. The bytes E4 BD BF give 2 + 0 + 0 = 2, and "Usage: " gives 7.
    if ((byte & 0xC0) != 0x80) width += byte >= 0xE0 ? 2 : 1;
  }
  return width;
}

std::string Help(const RegistryHelp& registry, std::span<const CleanupRow> steps) {
  std::string help = UsageWord();
  // Must be measured while help holds nothing but the usage word; once a usage line is appended
  // the indent would be far too wide.
  const std::string indent(Width(help), ' ');
  bool first = true;
  // The first usage line follows "Usage: " directly and the others get the indent in its place, so
  // all of them start in the same column.
  for (std::string_view usage : {kCleanUsage, kExportUsage, kRestoreUsage, kHistoryUsage, kUndoUsage}) {
    help += (first ? std::string() : indent) + std::string(registry.usage_head) + std::string(usage);
    first = false;
  }
  // The prefixes and keep commands take no --prefix, so their lines use the plain program name
  // instead of usage_head, which may contain "[--prefix DIR] ".
  if (registry.prefixes) help += indent + "tidra-cli " + std::string(kPrefixesUsage);
  help += indent + "tidra-cli " + std::string(kKeepUsage);
  help += indent + std::string(kOtherUsage) + "\n" + Translated(registry.about) + Translated(kAboutOptions) + "\n";
  help += CleanHelp(steps) + Translated(registry.passed_over) + "\n";
  // Without the test, an empty section would still add its "\n" and leave a second blank line.
  if (!registry.many.empty()) help += Translated(registry.many) + "\n";
  for (std::string_view part : {kExportHelp, kRestoreHelp, kHistoryHelp, kUndoHelp, registry.files}) {
    // The history sentence goes in before the "\n" so that it continues the paragraph; the "\n"
    // then makes the blank line between sections.
    help += Translated(part) + (part == kHistoryHelp ? HistoryPrefixHelp(registry) : "") + "\n";
  }
  if (registry.prefixes) help += Translated(kPrefixesHelp) + "\n";
  help += Fill(Translated(kKeepHelp), {registry.keep_list}) + "\n";
  return help + Translated(kStatusHelp);
}

// One command's help: its usage line, a blank line, its description and the exit statuses.
// Commands whose usage line or layout differs return early, and clean, export and restore share
// the code at the end.
std::string CommandHelp(CliCommand command, const RegistryHelp& registry, std::span<const CleanupRow> steps) {
  if (command == CliCommand::kKeep) {
    return UsageWord() + "tidra-cli " + std::string(kKeepUsage) + "\n" +
           Fill(Translated(kKeepHelp), {registry.keep_list}) + "\n" + Translated(kStatusHelp);
  }
  if (command == CliCommand::kPrefixes) {
    return UsageWord() + "tidra-cli " + std::string(kPrefixesUsage) + "\n" + Translated(kPrefixesHelp) + "\n" +
           Translated(kStatusHelp);
  }
  if (command == CliCommand::kHistory || command == CliCommand::kUndo) {
    const bool history = command == CliCommand::kHistory;
    return UsageWord() + std::string(registry.usage_head) + std::string(history ? kHistoryUsage : kUndoUsage) +
           "\n" + Translated(history ? kHistoryHelp : kUndoHelp) + (history ? HistoryPrefixHelp(registry) : "") +
           "\n" + Translated(kStatusHelp);
  }
  const bool clean = command == CliCommand::kClean;
  // Whatever is neither clean nor export is taken for restore here and in the next statement. A
  // new CliCommand therefore needs its own branch above, or it would show restore's help.
  const std::string_view usage = clean ? kCleanUsage : command == CliCommand::kExport ? kExportUsage : kRestoreUsage;
  const std::string help = clean ? CleanHelp(steps)
                                 : Translated(command == CliCommand::kExport ? kExportHelp : kRestoreHelp);
  // The brackets round each choice are needed, since + binds more tightly than ?:. Only clean adds
  // what is passed over and, where there is any, the section on several prefixes. Restore leaves
  // out the rules for a new FILE because it reads its FILE instead of creating it.
  return UsageWord() + std::string(registry.usage_head) + std::string(usage) + "\n" + help +
         (clean ? Translated(registry.passed_over) : "") + "\n" +
         (clean && !registry.many.empty() ? Translated(registry.many) + "\n" : "") +
         (command == CliCommand::kRestore ? "" : Translated(registry.files)) + Translated(kStatusHelp);
}

// The three pieces are joined as adjacent literals at compile time, so TIDRA_VERSION has to be
// defined as a quoted string.
std::string VersionText() { return "tidra-cli " TIDRA_VERSION "\n"; }

}  // namespace tidra
