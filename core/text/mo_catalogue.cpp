/*
 * Loads a compiled gettext catalogue by walking two parallel tables, the English texts and their
 * translations. Words reads both, having settled the byte order once, and checks each place
 * against the size before reading. The lookups give back the English text for what is missing or
 * empty.
 */
#include "core/text/mo_catalogue.h"

#include <cstdint>

#include "core/text/exception.h"

namespace tidra {
namespace {

[[noreturn]] void NoCatalogue(const char* why) {
  throw Exception(ErrorKind::kFileFormat, std::string("not a compiled catalogue: ") + why);
}

// The format's words, in the byte order its magic number shows.
class Words {
 public:
  explicit Words(std::string_view bytes) : bytes_(bytes) {
    // Seven 32-bit words, the fixed header; the check must come before the first Read, which tests
    // no bounds itself.
    if (bytes_.size() < 28) NoCatalogue("too short");
    // swapped_ is still false here, so this reads little-endian. On a mismatch it turns true and
    // the next Read tries the same four bytes as big-endian.
    swapped_ = Read(0) != 0x950412DEu;
    if (swapped_ && Read(0) != 0x950412DEu) NoCatalogue("no magic number");
  }
  std::uint32_t At(std::size_t offset) const {
    // Subtracts instead of adding 4 to offset, a sum that could wrap around.
    if (offset > bytes_.size() || bytes_.size() - offset < 4) NoCatalogue("a table runs past the end");
    return Read(offset);
  }
  // The text that the table entry at offset (length, then place) names; its NUL must follow it.
  std::string_view Text(std::size_t entry) const {
    const std::uint32_t length = At(entry);
    const std::uint32_t place = At(entry + 4);
    // The <= leaves room for the NUL: place 100 with length 5 needs at least 106 bytes.
    if (place > bytes_.size() || bytes_.size() - place <= length || bytes_[place + length] != '\0') {
      NoCatalogue("a text runs past the end");
    }
    return bytes_.substr(place, length);
  }

 private:
  std::uint32_t Read(std::size_t offset) const {
    const auto b = [this, offset](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[offset + i]));
    };
    return swapped_ ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
  }

  std::string_view bytes_;
  bool swapped_ = false;
};

}  // namespace

MoCatalogue::MoCatalogue(std::string_view bytes) {
  const Words words(bytes);
  const std::uint32_t count = words.At(8);
  const std::uint32_t originals = words.At(12);
  const std::uint32_t translations = words.At(16);
  for (std::uint32_t i = 0; i < count; ++i) {
    // An entry is two words, 8 bytes, and the same i belongs to the same text in both tables.
    const std::string_view original = words.Text(originals + std::size_t{8} * i);
    const std::string_view translation = words.Text(translations + std::size_t{8} * i);
    if (original.empty()) {
      one_form_ = translation.find("nplurals=1;") != std::string_view::npos;  // the header
      continue;
    }
    texts_.emplace(original, translation);
  }
}

const char* MoCatalogue::Translate(const char* english) const {
  const auto it = texts_.find(english);
  return it == texts_.end() || it->second.empty() ? english : it->second.data();
}

const char* MoCatalogue::TranslatePlural(const char* singular, const char* plural, unsigned long n) const {
  // A plural entry's original holds both English forms with a NUL between them, so the key must be
  // built the same way.
  const std::string key = std::string(singular) + '\0' + plural;
  const auto it = texts_.find(key);
  // A text the catalogue lacks stays English, with English's forms.
  if (it == texts_.end() || it->second.empty()) return n == 1 ? singular : plural;
  // Form 0 serves n == 1 and languages with a single form; other numbers, 0 included, take form 1.
  const std::size_t form = one_form_ || n == 1 ? 0 : 1;
  // The forms follow each other, each ended by a NUL.
  std::string_view forms = it->second;
  for (std::size_t i = 0; i < form; ++i) {
    const std::size_t end = forms.find('\0');
    if (end == std::string_view::npos) return form == 0 ? singular : plural;
    forms.remove_prefix(end + 1);
  }
  // Read as a C string, this stops at the NUL that ends the chosen form.
  return forms.data();
}

}  // namespace tidra
