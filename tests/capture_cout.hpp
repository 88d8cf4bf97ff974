// Standard output captured at the stream level, for tests of printers.
#pragma once
#include <iostream>
#include <sstream>
#include <string>

namespace test_support {

// Captures what is written to std::cout for the life of the object.
struct Capture_cout {
  std::stringstream ss;
  std::streambuf* prev;
  Capture_cout() : prev(std::cout.rdbuf(ss.rdbuf())) {}
  ~Capture_cout() { std::cout.rdbuf(prev); }
  Capture_cout(const Capture_cout&) = delete;
  Capture_cout& operator=(const Capture_cout&) = delete;
  std::string text() const { return ss.str(); }
};

}  // namespace test_support
