#pragma once
// A file's whole identity, as a test compares it where a file must be kept: its bytes, its mode,
// owner and group, and every extended attribute, the access list (system.posix_acl_access)
// included.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tidra::testsupport {

struct WholeFile {
  std::string bytes;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::map<std::string, std::string> attributes;

  bool operator==(const WholeFile&) const = default;

  // What the path names now (links followed); a missing file has mode 0, and only a regular file
  // has bytes.
  static WholeFile Of(const std::string& path) {
    WholeFile file;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return file;
    file.mode = st.st_mode;
    file.uid = st.st_uid;
    file.gid = st.st_gid;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string names(65536, '\0');
    const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < listed;) {
      const std::string name = names.c_str() + at;
      at += static_cast<ssize_t>(name.size()) + 1;
      std::string value(65536, '\0');
      const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
      value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
      file.attributes[name] = value;
    }
    return file;
  }
};

// An access list as the attribute system.posix_acl_access (or _default) holds it, built from the
// permission bits of the owner, named users, the owning group, the mask and everyone else: version
// 2, then each entry's tag, permissions and user (none: 0xffffffff), in the order of the tags.
inline std::string AccessList(unsigned owner, const std::vector<std::pair<std::uint32_t, unsigned>>& users,
                              unsigned group, unsigned mask, unsigned other) {
  constexpr std::uint32_t kNone = 0xffffffff;
  std::string bytes;
  auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  auto entry = [&put](std::uint16_t tag, unsigned permissions, std::uint32_t id) {
    put(tag);
    put(static_cast<std::uint16_t>(permissions));
    put(id);
  };
  put(std::uint32_t{2});
  entry(0x01, owner, kNone);
  for (const auto& [user, permissions] : users) entry(0x02, permissions, user);
  entry(0x04, group, kNone);
  entry(0x10, mask, kNone);
  entry(0x20, other, kNone);
  return bytes;
}

inline void PrintTo(const WholeFile& file, std::ostream* out) {
  *out << file.bytes.size() << " bytes, mode " << std::oct << file.mode << std::dec << ", owner "
       << file.uid << ":" << file.gid << ", attributes";
  for (const auto& [name, value] : file.attributes) *out << " " << name << "(" << value.size() << ")";
}

}  // namespace tidra::testsupport
