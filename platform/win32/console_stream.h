#pragma once
// Standard output and standard error of a Windows program that writes UTF-8: to a console through
// its wide functions (WriteConsoleW), so every character shows whatever the console's code page;
// to a file or a pipe as the UTF-8 bytes themselves, with "\n" line ends, as on Linux.

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace tidra::win32 {

class ConsoleBuffer : public std::streambuf {
 public:
  // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
  explicit ConsoleBuffer(unsigned long which);
  ~ConsoleBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void* handle_;
  bool console_;
  std::string pending_;
};

// A stream over one of the two, flushed when it goes.
class ConsoleStream : public std::ostream {
 public:
  explicit ConsoleStream(unsigned long which) : std::ostream(nullptr), buffer_(which) { rdbuf(&buffer_); }
  ~ConsoleStream() override { flush(); }

 private:
  ConsoleBuffer buffer_;
};

}  // namespace tidra::win32
