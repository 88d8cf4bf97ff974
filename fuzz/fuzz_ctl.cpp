// The control-file reader: any pair of control files (the input cut at its
// first NUL byte; the second one hides the first's names) is read or ends in
// one of the reader's failures, and every name looked up in what was read
// gives its value or the lookup's failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common_base.hpp"
#include "failure.hpp"
#include "fuzz_io.hpp"

namespace {

// The text before the first ':' of each line, without its whitespace: the
// names the files may define.
std::vector<std::string> candidate_names(std::string_view s) {
  std::vector<std::string> names = {"seed", "pop_size", ""};
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view line = s.substr(start, end - start);
    names.push_back(Common_base::remove_space(std::string(line.substr(0, line.find(':')))));
    start = end + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = Fuzz_io::text(data, size);
  const std::vector<std::string_view> parts = Fuzz_io::parts(input, 2);
  std::vector<std::string> files;
  for (size_t i = 0; i < parts.size(); ++i) files.push_back(Fuzz_io::write("run" + std::to_string(i) + ".ctl", parts[i]));
  Common_base::ctl_vars vars;
  try {
    vars = Common_base::ctl_to_vars(files);
  } catch (const Exn&) {
    return 0;
  }
  for (const std::string& name : candidate_names(input)) {
    (void)vars.existence_fun(name);
    try { (void)vars.get_int(name); } catch (const Exn&) {}
    try { (void)vars.get_float(name); } catch (const Exn&) {}
    try { (void)vars.get_bool(name); } catch (const Exn&) {}
    try { (void)vars.get_string(name); } catch (const Exn&) {}
  }
  return 0;
}
