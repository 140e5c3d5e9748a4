#pragma once
// Failures travel as exceptions of one type: tidra::Exception, with a kind that says what went
// wrong, for the callers that must tell failures apart, and a message for people.
//
// The message is code page 932 text, the system's own where it has one. A host path (UTF-8) that
// goes into a message is converted to cp932 when the message is made, so that every message has
// one encoding; each edge converts it once (the terminal to UTF-8, the Qt boxes to QString).
//
// Each named subclass below is one failure the program's own code raises (a number that is none,
// a file that cannot be opened or made, an index outside a list, a registry value that cannot be
// set, an object of the wrong class), with the message it carries; each only sets the kind.
// Nothing tells errors apart by their type: ask kind().

#include <stdexcept>
#include <string>

namespace tidra {

enum class ErrorKind {
  kOther,
  kConvert,        // text that should be a number is not
  kFileOpen,       // a file could not be opened or read
  kFileCreate,     // a file could not be created or written
  kListIndex,      // an index outside a list
  kRegistryWrite,  // a registry value could not be written
  kInvalidCast,    // an object is not of the class an operation needs
  kFileFormat,     // a file breaks the format it must be in
  kServerRunning,  // a Wine server serves the prefix, which therefore must not be written
  kBusy,           // another Tidra is writing the prefix
  kUsage,          // a program was called the wrong way
};

class Exception : public std::runtime_error {
 public:
  // message: code page 932.
  Exception(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  explicit Exception(const std::string& message) : Exception(ErrorKind::kOther, message) {}

  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

// Text that should be a number is not ("'%s' は整数ではありません").
class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& message) : Exception(ErrorKind::kConvert, message) {}
};

// A file could not be opened for reading ("ファイル %s は開けません").
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& message) : Exception(ErrorKind::kFileOpen, message) {}
};

// A file could not be created or written ("ファイル %s を作成できません").
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& message) : Exception(ErrorKind::kFileCreate, message) {}
};

// A write of the INI store that the file system refused ("%s に書き込めません").
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& message)
      : Exception(ErrorKind::kFileCreate, message) {}
};

// A list was given an index outside it ("リストのインデックスが範囲を超えています (%d)").
class EListError : public Exception {
 public:
  explicit EListError(const std::string& message) : Exception(ErrorKind::kListIndex, message) {}
};

// A registry value could not be written ("'%s' の設定に失敗しました").
class ERegistryException : public Exception {
 public:
  explicit ERegistryException(const std::string& message)
      : Exception(ErrorKind::kRegistryWrite, message) {}
};

// The owner is missing or is not the object the operation needs ("Invalid class typecast").
class EInvalidCast : public Exception {
 public:
  explicit EInvalidCast(const std::string& message) : Exception(ErrorKind::kInvalidCast, message) {}
};

}  // namespace tidra
