/*
 * Renders each failure as its name followed by its quoted arguments, and raises the system,
 * channel and index errors. what builds its text from to_string on every call and keeps it in the
 * object, so the returned pointer stays valid until the next what call on that object. The
 * Failures helpers throw the Sys_error and Invalid_argument values that the file readers and the
 * population engine raise.
 */
#include "failure.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ios>

const char* Exn::what() const noexcept {
  try {
    what_ = to_string();
  } catch (...) {
    return "exception";
  }
  return what_.c_str();
}

std::string Failure::to_string() const { return "Failure(" + Failures::quote(msg) + ")"; }
std::string Invalid_argument::to_string() const {
  return "Invalid_argument(" + Failures::quote(msg) + ")";
}
std::string Not_found::to_string() const { return "Not_found"; }
std::string Assert_failure::to_string() const {
  return "Assert_failure(" + Failures::quote(path) + ", " + std::to_string(line) + ", " +
         std::to_string(column) + ")";
}
std::string Sys_error::to_string() const { return "Sys_error(" + Failures::quote(msg) + ")"; }
std::string End_of_file::to_string() const { return "End_of_file"; }
std::string Division_by_zero::to_string() const { return "Division_by_zero"; }
std::string Parse_failure::to_string() const { return "Parse_failure"; }
std::string Parse_error::to_string() const { return "Parse_error(" + Failures::quote(msg) + ")"; }
std::string Common_base::Bad_float::to_string() const { return "Common_base.Bad_float"; }

namespace Failures {

std::string quote(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '"': r += "\\\""; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      default:
        // Byte 1 becomes \001 and byte 127 becomes \127; bytes from 128 up are copied unchanged.
        if (c < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  r += '"';
  return r;
}

void index_out_of_bounds() { throw Invalid_argument("index out of bounds"); }

void sys_error(const std::string& name, int err) {
  throw Sys_error(name + ": " + std::strerror(err));
}

void check_channel(const std::ios& ch) {
  // Only the bad bit counts; the end-of-file and fail bits alone, as at the end of input, pass.
  if (ch.bad()) throw Sys_error(std::strerror(errno != 0 ? errno : EIO));
}

void name_channel_error(const std::ios& ch, const std::string& name, const Sys_error& e) {
  if (ch.bad()) throw Sys_error(name + ": " + e.msg);
}

}  // namespace Failures
