#pragma once
// Failures travel as exceptions whose messages are the system's own texts, in code page 932.

#include <stdexcept>
#include <string>

namespace tidra {

// Base of every error the program raises itself; what() is code page 932 text.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that should be a number is not ("'%s' は整数ではありません").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be opened for reading ("ファイル %s は開けません").
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created or written ("ファイル %s を作成できません").
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A list was given an index outside it ("リストのインデックスが範囲を超えています (%d)").
class EListError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tidra
