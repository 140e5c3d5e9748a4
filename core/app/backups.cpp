#include "core/app/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

// The start of the comment, after a backup's first line, that names the registry it was taken
// of and when: "; tidra backup of /home/ann/.wine at 2026-12-14T12:00:00Z".
constexpr std::string_view kOriginHead = "; tidra backup of ";
constexpr std::string_view kOriginTime = " at ";

// The comment line, in the file's line ends, for a backup of the registry taken now.
std::u16string OriginLine(const std::string& registry) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string line = std::string(kOriginHead) + registry + std::string(kOriginTime) + stamp;
  // A line end in the name would end the comment and leave the rest for regedit to read.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return Utf8ToUtf16(line) + u"\r\n";
}

}  // namespace

std::u16string WithOrigin(std::u16string text, const std::string& registry) {
  text.insert(text.find(u'\n') + 1, OriginLine(registry));
  return text;
}

std::optional<std::string> BackupOrigin(std::string_view bytes) {
  bytes = bytes.substr(0, 64 << 10);  // the comment comes before any key
  std::string text;
  try {
    if (bytes.starts_with("\xFF\xFE")) {
      text = Utf16ToUtf8(LeBytesToUtf16(bytes.substr(2, (bytes.size() - 2) & ~std::size_t{1})));
    } else {
      text = Cp932ToUtf8(std::string(bytes));
    }
  } catch (const Exception&) {
    return std::nullopt;  // a text of no origin
  }
  std::size_t at = text.find('\n');
  while (at != std::string::npos) {
    const std::size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(";")) return std::nullopt;
    if (line.starts_with(kOriginHead)) {
      const std::size_t time = line.rfind(kOriginTime);
      if (time == std::string::npos || time < kOriginHead.size()) return std::nullopt;
      return line.substr(kOriginHead.size(), time - kOriginHead.size());
    }
    at = end;
  }
  return std::nullopt;
}

std::string FileNamePart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    part += byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos
                ? '_'
                : c;
  }
  return part;
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code not_there;
  return std::filesystem::equivalent(std::filesystem::path(std::u8string(a.begin(), a.end())),
                                     std::filesystem::path(std::u8string(b.begin(), b.end())), not_there);
}

std::string BackupStem(const FoundPrefix& prefix) {
  std::string stem = FileNamePart(prefix.source) + "-";
  if (!prefix.id.empty()) stem += FileNamePart(prefix.id) + "-";
  return stem + FileNamePart(prefix.name);
}

FoundPrefix Described(const std::string& path, const std::vector<FoundPrefix>& known) {
  for (const FoundPrefix& k : known) {
    if (SameFolder(path, k.path)) return k;
  }
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.find_last_of('/') + 1);
  return FoundPrefix{"wine", name.empty() ? path : name, "", path};
}

}  // namespace tidra
