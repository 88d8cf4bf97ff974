// What a call fails with, as text, so that tests compare failures as strings.
#pragma once
#include <string>
#include <utility>

#include "failure.hpp"

namespace test_support {

// The fatal-line form (Exn::to_string) of the failure f raises; `none` when f
// returns.
template <class F>
std::string fatal_text(F&& f, const std::string& none) {
  try {
    std::forward<F>(f)();
  } catch (const Exn& e) {
    return e.to_string();
  }
  return none;
}

// The message of the X (Failure, Invalid_argument, ...) that f raises; `none`
// when f returns. Any other exception goes on up.
template <class X, class F>
std::string message_of(F&& f, const std::string& none) {
  try {
    std::forward<F>(f)();
  } catch (const X& e) {
    return e.msg;
  }
  return none;
}

}  // namespace test_support
