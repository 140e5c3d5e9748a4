/*
 * Serves texts from gettext catalogues, giving back the English argument where no translation is
 * found. Startup sets the locale, derives the catalogue folder from the executable's path, then
 * registers a translator whose constructor sets process-wide gettext state.
 */
#include "platform/posix/gettext_translator.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>

namespace tidra::posix {
namespace {

constexpr char kDomain[] = "tidra";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

GettextTranslator::GettextTranslator(const std::string& locale_dir) {
  bindtextdomain(kDomain, locale_dir.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
}

const char* GettextTranslator::Translate(const char* english) const { return dgettext(kDomain, english); }

const char* GettextTranslator::TranslatePlural(const char* singular, const char* plural, unsigned long n) const {
  return dngettext(kDomain, singular, plural, n);
}

std::string LocaleDirOfProgram() {
  std::string program(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  // readlink cuts a long path silently, so a completely filled buffer counts as failure too.
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) return "/usr/share/locale";
  program.resize(static_cast<std::size_t>(length));
  const std::string dir = program.substr(0, program.rfind('/'));
  if (IsFolder(dir + "/locale")) return dir + "/locale";
  // For /opt/x/bin/tidra, dir is /opt/x/bin and the result /opt/x/share/locale.
  return dir.substr(0, dir.rfind('/')) + "/share/locale";
}

void InstallUserLanguage() {
  // Without this the process stays in the "C" locale, where gettext translates nothing.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  // Static, so the pointer handed over stays valid after the return.
  static const GettextTranslator translator(LocaleDirOfProgram());
  SetTranslator(&translator);
}

}  // namespace tidra::posix
