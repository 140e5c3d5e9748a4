/*
 * Collects output in pending_ and hands it on at 4096 bytes, on a flush or at destruction. The
 * constructor decides once, by whether GetConsoleMode succeeds, between the two routes in sync:
 * UTF-16 to a console, the bytes themselves to anything else. A failed write on either route drops
 * what is pending.
 */
#include "platform/win32/console_stream.h"

#include <windows.h>

#include "core/text/utf.h"

namespace tidra::win32 {
namespace {

// How many bytes of text form whole UTF-8 sequences: a sequence cut off at the end waits for the rest.
std::size_t WholeSequences(const std::string& text) {
  std::size_t end = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // For "a" E3 81, back 1 is a continuation byte and back 2 finds E3, whose length 3 exceeds 2,
    // so end is 3 - 2 = 1 and only "a" goes out now.
    if (length > back) end = text.size() - back;
    break;
  }
  return end;
}

}  // namespace

ConsoleBuffer::ConsoleBuffer(unsigned long which) : handle_(GetStdHandle(which)) {
  DWORD mode = 0;
  console_ = handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr && GetConsoleMode(handle_, &mode);
}

ConsoleBuffer::~ConsoleBuffer() { sync(); }

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  // eof carries no character to store, and not_eof turns it into a value that does not signal
  // failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (pending_.size() >= 4096) sync();
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.size() >= 4096) sync();
  return n;
}

int ConsoleBuffer::sync() {
  if (pending_.empty() || handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return 0;
  if (console_) {
    const std::size_t whole = WholeSequences(pending_);
    const std::u16string text = Utf8ToUtf16(std::string_view(pending_).substr(0, whole));
    for (std::size_t done = 0; done < text.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(handle_, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                         nullptr) ||
          written == 0) {
        pending_.clear();
        return -1;
      }
      done += written;
    }
    // Bytes of an unfinished sequence stay at the front, where the next write can complete them.
    pending_.erase(0, whole);
    return 0;
  }
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      pending_.clear();
      return -1;
    }
    bytes.remove_prefix(written);
  }
  pending_.clear();
  return 0;
}

}  // namespace tidra::win32
