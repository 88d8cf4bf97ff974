#include "treeAE.hpp"

namespace TreeAE {

namespace {
// The compiled patterns of split_on, one per pattern text.
const Pcre::Regex& regex_of(const std::string& pattern) {
  static std::unordered_map<std::string, std::unique_ptr<Pcre::Regex>> cache;
  auto it = cache.find(pattern);
  if (it == cache.end()) it = cache.emplace(pattern, std::make_unique<Pcre::Regex>(pattern)).first;
  return *it->second;
}
}  // namespace

std::vector<std::string> split_on(const std::string& pattern, const std::string& text) {
  if (text.empty()) return {};
  std::vector<std::string> pieces = regex_of(pattern).split(text);
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::string clean_space(const std::string& text) {
  static const Pcre::Regex space("\\s");
  return space.replace_all(text, "");
}

const Pcre::Regex& stat_token_pattern() {
  static const Pcre::Regex re("\\S+\\|\\S+");
  return re;
}

template struct Stat<Number::Int>;
template struct Stat<Number::Float>;

}  // namespace TreeAE
