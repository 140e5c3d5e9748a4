#pragma once
// One table of keep lists over the sample prefix, for every way a run meets the list: tidra-cli
// on Linux, tidra-cli.exe under Wine and the window. The sample gets first what the table needs
// and Wine 8.0 does not hold (kKeepSampleAdditions, a regedit file for `tidra-cli restore`): an
// empty key under HKEY_CURRENT_USER\Software, two cursor schemes, two classes with an InfoTip and
// an application-compatibility key with a value and a subkey.
//
// Each case is a keep list, the lines of `clean --all` without it that it keeps from being
// deleted, and the "= " lines a run with it prints for what it spared.

#include <string>
#include <vector>

namespace tidra::testing {

inline constexpr char kKeepSampleAdditions[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes]\r\n"
    "\"Magnified\"=\"m.cur\"\r\n"
    "\"Inverted\"=\"i.cur\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-0000-0000-0000-000000000001}]\r\n"
    "\"InfoTip\"=\"First\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-0000-0000-0000-000000000002}]\r\n"
    "\"InfoTip\"=\"Second\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Game.exe]\r\n"
    "\"Flags\"=\"x\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Game.exe\\Sub]\r\n"
    "\"Other\"=\"y\"\r\n";

struct KeepSampleCase {
  std::string name;
  std::vector<std::string> list;   // the keep list's lines
  std::vector<std::string> kept;   // the deletion lines of a run without the list that it keeps
  std::vector<std::string> spared; // the "= " lines of the run with it, in order
};

inline std::vector<KeepSampleCase> KeepSampleCases() {
  const std::string zone =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\Pacific Standard Time";
  const std::string schemes = "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes";
  const std::string tip = "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000002}";
  const std::string game =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Game.exe";
  std::vector<KeepSampleCase> cases = {
      // A second zone, spelled in other letter case: the zone and its subkey stay.
      {"SecondTimeZone",
       {"hkey_local_machine\\software\\microsoft\\windows nt\\currentversion\\time zones\\PACIFIC STANDARD TIME"},
       {"- " + zone + "\\Dynamic DST", "- " + zone},
       {"= " + zone}},
      {"CursorScheme", {schemes + "\tmagnified"}, {"- " + schemes + "\tMagnified"}, {"= " + schemes + "\tMagnified"}},
      // Named through HKEY_CLASSES_ROOT, listed where the key really is.
      {"OneClasssInfoTip",
       {"HKEY_CLASSES_ROOT\\CLSID\\{11111111-0000-0000-0000-000000000002}\tInfoTip"},
       {"- " + tip + "\tInfoTip"},
       {"= " + tip + "\tInfoTip"}},
      // The empty-key clean-up looks one level deep: a kept key deep below an empty key, not
      // there yet, keeps the empty key, its way.
      {"DeepUserKey",
       {"HKEY_CURRENT_USER\\Software\\Vendor\\App\\Settings"},
       {"- HKEY_CURRENT_USER\\Software\\Vendor"},
       {"= HKEY_CURRENT_USER\\Software\\Vendor"}},
      // A kept value keeps its key; the key's subkey still goes.
      {"Value", {game + "\tFlags"}, {"- " + game}, {"= " + game + "\tFlags"}},
  };
  KeepSampleCase all{"All", {}, {}, {}};
  for (const KeepSampleCase& c : cases) {
    all.list.insert(all.list.end(), c.list.begin(), c.list.end());
    all.kept.insert(all.kept.end(), c.kept.begin(), c.kept.end());
  }
  // The run meets them in the clean-ups' order.
  for (const int i : {3, 4, 0, 2, 1}) all.spared.push_back(cases[i].spared.front());
  cases.push_back(all);
  return cases;
}

}  // namespace tidra::testing
