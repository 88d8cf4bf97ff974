// Control files and line readers: the typed lookups over the control files,
// the blank-or-comment test, whitespace removal, line and file readers, the
// search for the first existing file, the finite-float guard and a list
// routine.
#pragma once
#include <cerrno>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "failure.hpp"

namespace Common_base {

// ---- The finite-float guard ----
// x when it is finite (normal, subnormal or zero); otherwise raises Bad_float.
double check_float(double x);

// check_float of f x.
template <class F, class X>
double check_float_fun(F&& f, X&& x) {
  return check_float(f(std::forward<X>(x)));
}

// ---- Lines ----
// True when the line is empty or only whitespace ("^\s*$"), or its first
// non-whitespace character is "#" ("^\s*#").
bool empty_or_comment(const std::string& line);
bool not_empty_or_comment(const std::string& line);
// Removes one whitespace character at the end of the text, if there is one.
std::string chomp(const std::string& s);
// Removes every whitespace character.
std::string remove_space(const std::string& s);

// An input file read line by line: a line is the text up to a line feed,
// without it; a last line without a line feed counts. Opening or reading
// failures are Sys_error with the file's name, ": " and the system's reason.
class In_file {
 public:
  explicit In_file(const std::string& name);
  ~In_file();
  In_file(const In_file&) = delete;
  In_file& operator=(const In_file&) = delete;
  // Reads the next line into `line`; false at the end of the file.
  bool read_line(std::string& line);
  void close();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::FILE* f_ = nullptr;
  char* buf_ = nullptr;
  size_t cap_ = 0;
};

// All lines of the file, each chomped, in file order.
std::vector<std::string> file_to_line_list(const std::string& name);

// All lines left in the channel, unchomped, in order; a failed read is
// Sys_error with the system's reason.
std::vector<std::string> readlines(std::istream& ch);
// All lines left in the file, unchomped, in order; the file is closed at its end.
std::vector<std::string> readlines(In_file& f);

// Reads lines until the end of the channel; each line is chomped, and when
// test holds for it, conv of it is kept. The results in order; the channel
// stays open. Failures of test and conv pass through; a failed read is
// Sys_error with the system's reason.
template <class Test, class Conv>
auto channel_to_thing_list(std::istream& ch, Test&& test, Conv&& conv)
    -> std::vector<std::decay_t<std::invoke_result_t<Conv&, const std::string&>>> {
  std::vector<std::decay_t<std::invoke_result_t<Conv&, const std::string&>>> r;
  std::string line;
  errno = 0;
  while (std::getline(ch, line)) {
    const std::string l = chomp(line);
    if (test(l)) r.push_back(conv(l));
  }
  Failures::check_channel(ch);
  return r;
}

// channel_to_thing_list over the lines of the named file.
template <class Test, class Conv>
auto file_to_thing_list(const std::string& name, Test&& test, Conv&& conv)
    -> std::vector<std::decay_t<std::invoke_result_t<Conv&, const std::string&>>> {
  std::vector<std::decay_t<std::invoke_result_t<Conv&, const std::string&>>> r;
  In_file f(name);
  std::string line;
  while (f.read_line(line)) {
    const std::string l = chomp(line);
    if (test(l)) r.push_back(conv(l));
  }
  f.close();
  return r;
}

// ---- Control variables ----
// The five lookups over the control files read by ctl_to_vars. A typed
// lookup sees only the lines of its type letter ("i", "f", "b", "s") and
// fails with Failure of the name followed by " not found in ctl file!\n";
// existence_fun tells whether any line defined the name, whatever its type.
struct ctl_vars {
  template <class T>
  using table = std::shared_ptr<const std::unordered_map<std::string, T>>;

  // Empty until filled by ctl_to_vars.
  table<int> ints = std::make_shared<const std::unordered_map<std::string, int>>();
  table<double> floats = std::make_shared<const std::unordered_map<std::string, double>>();
  table<bool> bools = std::make_shared<const std::unordered_map<std::string, bool>>();
  table<std::string> strings = std::make_shared<const std::unordered_map<std::string, std::string>>();
  table<bool> present = std::make_shared<const std::unordered_map<std::string, bool>>();

  int get_int(const std::string& name) const;
  double get_float(const std::string& name) const;
  bool get_bool(const std::string& name) const;
  std::string get_string(const std::string& name) const;
  bool existence_fun(const std::string& name) const;
};

// The lookup of one typed table.
template <class T>
const T& make_fun(const std::unordered_map<std::string, T>& table, const std::string& name) {
  auto it = table.find(name);
  if (it == table.end()) throw Failure(name + " not found in ctl file!\n");
  return it->second;
}

// Reads the control files in list order; a name defined again later hides
// the earlier value. Each line that is not blank or a comment is split on
// "\s:\s" into name, type letter and value (further fields ignored), all
// whitespace removed from each. Failures: fewer than three fields, Failure
// "nth"; another type letter, Failure "unknown variable type\n"; a bad
// value, Failure "int_of_string", Failure "float_of_string" or
// Invalid_argument "bool_of_string"; an unreadable file, Sys_error.
ctl_vars ctl_to_vars(const std::vector<std::string>& files);

// ---- Files and lists ----
// The first name, in list order, of an existing file system entry; none:
// Failure "none of " + the names joined by " or " + " exist!".
std::string look_for_file(const std::vector<std::string>& names);

// Element n of l and the others in their order; n outside l fails with
// Assert_failure ("common/common_base", 138, 2).
template <class T>
std::pair<T, std::vector<T>> list_remove(const std::vector<T>& l, int n) {
  if (n < 0 || static_cast<size_t>(n) >= l.size()) throw Assert_failure("common/common_base", 138, 2);
  std::vector<T> rest;
  rest.reserve(l.size() - 1);
  for (size_t i = 0; i < l.size(); ++i)
    if (i != static_cast<size_t>(n)) rest.push_back(l[i]);
  return {l[static_cast<size_t>(n)], std::move(rest)};
}

}  // namespace Common_base
