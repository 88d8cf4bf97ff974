// The failures of the system. Every failure is a C++ exception derived from Exn;
// `to_string` renders it as it appears on the fatal line: its name, then its
// arguments in parentheses, texts in double quotes.
#pragma once
#include <exception>
#include <iosfwd>
#include <string>

struct Exn : std::exception {
  virtual std::string to_string() const = 0;
  const char* what() const noexcept override;

 private:
  mutable std::string what_;
};

struct Failure : Exn {
  std::string msg;
  explicit Failure(std::string m) : msg(std::move(m)) {}
  std::string to_string() const override;
};

struct Invalid_argument : Exn {
  std::string msg;
  explicit Invalid_argument(std::string m) : msg(std::move(m)) {}
  std::string to_string() const override;
};

struct Not_found : Exn {
  std::string to_string() const override;
};

struct Assert_failure : Exn {
  std::string path;
  int line, column;
  Assert_failure(std::string p, int l, int c) : path(std::move(p)), line(l), column(c) {}
  std::string to_string() const override;
};

struct Sys_error : Exn {
  std::string msg;
  explicit Sys_error(std::string m) : msg(std::move(m)) {}
  std::string to_string() const override;
};

struct End_of_file : Exn {
  std::string to_string() const override;
};

struct Division_by_zero : Exn {
  std::string to_string() const override;
};

// The token parsers' two ways of not fitting (the Newick reader and the
// expression reader): no alternative fits a rule's first token, or a rule that
// has begun meets a token that does not fit.
struct Parse_failure : Exn {
  std::string to_string() const override;
};

struct Parse_error : Exn {
  std::string msg;
  explicit Parse_error(std::string m = "") : msg(std::move(m)) {}
  std::string to_string() const override;
};

namespace Common_base {
// An infinite or NaN value where a finite one is needed.
struct Bad_float : Exn {
  std::string to_string() const override;
};
}  // namespace Common_base

namespace Failures {
// A text in double quotes, escaped so that it stays on one line:
// \\ \" \n \t \r, other control bytes as \ddd.
std::string quote(const std::string& s);

// Invalid_argument "index out of bounds": a read or store outside an array.
[[noreturn]] void index_out_of_bounds();

// Sys_error for a file: its name, ": " and the system's reason for errno.
[[noreturn]] void sys_error(const std::string& name, int err);

// A channel that the system failed to read or write (its bad bit is set):
// Sys_error with the system's reason, errno or, when it holds none, EIO.
// Clear errno before the reads or writes that this checks.
void check_channel(const std::ios& ch);
// When e is the failure of the file's channel ch (its bad bit is set), the
// same error with the file's name in front, "name: reason"; otherwise
// returns, and the caller lets e go on as it is.
void name_channel_error(const std::ios& ch, const std::string& name, const Sys_error& e);
}  // namespace Failures
