/*
 * Implements the line tests, trimmers, file readers, control-file parser and file search declared
 * with them. Each pattern is compiled once, on the first call to its function, and reused after
 * that. In_file wraps a C stream and a line buffer that it owns; the list readers drain it line by
 * line and then close it. ctl_to_vars runs every line of each control file through one parser that
 * fills five shared tables, and the ctl_vars getters look names up in those tables.
 */
#include "common_base.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "number.hpp"
#include "pcre.hpp"

namespace Common_base {

double check_float(double x) {
  if (!std::isfinite(x)) throw Bad_float();
  return x;
}

namespace {
const Pcre::Regex& blank_line() {
  static const Pcre::Regex r("^\\s*$");
  return r;
}
const Pcre::Regex& comment_line() {
  static const Pcre::Regex r("^\\s*#");
  return r;
}
const Pcre::Regex& trailing_space() {
  static const Pcre::Regex r("\\s$");
  return r;
}
const Pcre::Regex& space() {
  static const Pcre::Regex r("\\s");
  return r;
}
const Pcre::Regex& field_separator() {
  // Whitespace is needed on both sides of the colon, so "a:i:1" stays one field and fails with
  // "nth".
  static const Pcre::Regex r("\\s:\\s");
  return r;
}
}  // namespace

bool empty_or_comment(const std::string& line) {
  return blank_line().matches(line) || comment_line().matches(line);
}

bool not_empty_or_comment(const std::string& line) { return !empty_or_comment(line); }

std::string chomp(const std::string& s) { return trailing_space().replace_all(s, ""); }

std::string remove_space(const std::string& s) { return space().replace_all(s, ""); }

// ---- In_file ----

In_file::In_file(const std::string& name) : name_(name) {
  f_ = std::fopen(name.c_str(), "r");
  // sys_error always throws, so a constructed In_file always holds an open stream.
  if (f_ == nullptr) Failures::sys_error(name, errno);
}

In_file::~In_file() {
  if (f_ != nullptr) std::fclose(f_);
  // getline grows buf_ with malloc-family calls, hence free; the pointer is still null if no line
  // was read, which free accepts.
  std::free(buf_);
}

bool In_file::read_line(std::string& line) {
  if (f_ == nullptr) return false;
  // errno is cleared so that a failed read reports its own reason; EIO is used when the stream
  // error left errno at zero.
  errno = 0;
  const ssize_t n = ::getline(&buf_, &cap_, f_);
  // getline returns -1 both at end of file and on error; ferror tells them apart, and a plain end
  // of file just returns false.
  if (n < 0) {
    if (std::ferror(f_)) Failures::sys_error(name_, errno != 0 ? errno : EIO);
    return false;
  }
  size_t len = static_cast<size_t>(n);
  // Only the line feed is dropped; a carriage return before it stays until a caller's chomp
  // removes it.
  if (len > 0 && buf_[len - 1] == '\n') --len;
  line.assign(buf_, len);
  return true;
}

void In_file::close() {
  if (f_ != nullptr) {
    std::fclose(f_);
    f_ = nullptr;
  }
}

std::vector<std::string> file_to_line_list(const std::string& name) {
  std::vector<std::string> r;
  In_file f(name);
  std::string line;
  while (f.read_line(line)) r.push_back(chomp(line));
  f.close();
  return r;
}

std::vector<std::string> readlines(std::istream& ch) {
  std::vector<std::string> r;
  std::string line;
  // errno is cleared so that check_channel reports only these reads' reason.
  errno = 0;
  while (std::getline(ch, line)) r.push_back(line);
  // getline stops on end of input and on failure alike; only a bad stream raises, otherwise the
  // lines read so far are returned.
  Failures::check_channel(ch);
  return r;
}

std::vector<std::string> readlines(In_file& f) {
  std::vector<std::string> r;
  std::string line;
  while (f.read_line(line)) r.push_back(line);
  f.close();
  return r;
}

// ---- Control variables ----

int ctl_vars::get_int(const std::string& name) const { return make_fun(*ints, name); }
double ctl_vars::get_float(const std::string& name) const { return make_fun(*floats, name); }
bool ctl_vars::get_bool(const std::string& name) const { return make_fun(*bools, name); }
std::string ctl_vars::get_string(const std::string& name) const { return make_fun(*strings, name); }
bool ctl_vars::existence_fun(const std::string& name) const { return present->count(name) != 0; }

ctl_vars ctl_to_vars(const std::vector<std::string>& files) {
  auto ints = std::make_shared<std::unordered_map<std::string, int>>();
  auto floats = std::make_shared<std::unordered_map<std::string, double>>();
  auto bools = std::make_shared<std::unordered_map<std::string, bool>>();
  auto strings = std::make_shared<std::unordered_map<std::string, std::string>>();
  auto present = std::make_shared<std::unordered_map<std::string, bool>>();

  // A value is stored only after it parses, and the name is marked present last, so a failing line
  // leaves no entry; a later line with the same name overwrites the earlier value.
  auto handle = [&](const std::string& line) {
    if (empty_or_comment(line)) return;
    std::vector<std::string> fields = field_separator().split(line);
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    // After trailing empty fields are dropped, a line such as "n : i" has two fields and fails
    // here.
    if (fields.size() < 3) throw Failure("nth");
    const std::string type = remove_space(fields[1]);
    // Inner whitespace goes too: "msg : s : a b" stores "ab" under "msg".
    const std::string value = remove_space(fields[2]);
    if (type == "i") {
      const int v = Number::int_of_string(value);
      (*ints)[remove_space(fields[0])] = v;
    } else if (type == "f") {
      const double v = Number::float_of_string(value);
      (*floats)[remove_space(fields[0])] = v;
    } else if (type == "b") {
      bool v;
      if (value == "true") v = true;
      else if (value == "false") v = false;
      else throw Invalid_argument("bool_of_string");
      (*bools)[remove_space(fields[0])] = v;
    } else if (type == "s") {
      (*strings)[remove_space(fields[0])] = value;
    } else {
      throw Failure("unknown variable type\n");
    }
    (*present)[remove_space(fields[0])] = true;
  };

  for (const auto& file : files) {
    In_file f(file);
    const std::vector<std::string> lines = readlines(f);
    for (const auto& line : lines) handle(line);
  }
  // A name defined once as i and later as s stays in both tables, so get_int still finds the
  // earlier value.
  return ctl_vars{ints, floats, bools, strings, present};
}

// ---- Files and lists ----

std::string look_for_file(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    struct stat st;
    // Any entry that stat can see counts, directories included.
    if (::stat(n.c_str(), &st) == 0) return n;
  }
  // Names a and b give "none of a or b exist!"; an empty list gives "none of  exist!".
  std::string msg = "none of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) msg += " or ";
    msg += names[i];
  }
  msg += " exist!";
  throw Failure(msg);
}

}  // namespace Common_base
