// Starts libFuzzer on a large stack, as the program itself runs: inputs
// nested as deep as their length allows are read without overflowing it.
#include <cstddef>
#include <cstdint>

#include "base.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*cb)(const uint8_t*, size_t));

int main(int argc, char** argv) {
  int rc = 0;
  Base::with_big_stack([&] { rc = LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput); });
  return rc;
}
