// A small wrapper over PCRE2: every pattern of the system is compiled once
// (default options, JIT when available) and then matched, replaced or split.
// Every error code of the library, a limit included, is a Failure, never a
// silent no-match.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace Pcre {

class Regex {
 public:
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Whether the subject holds a match.
  bool matches(std::string_view subject) const;
  // The first match at or after `from`: its bounds [b, e).
  bool find(std::string_view subject, size_t from, size_t& b, size_t& e) const;
  // The first match at or after `from` with its capture groups: groups[0] is
  // the whole match, groups[k] group k (an unset group is empty).
  bool find_groups(std::string_view subject, size_t from, std::vector<std::string_view>& groups) const;
  // All non-overlapping matches from left to right, as [b, e) pairs. After an
  // empty match the search goes on one character later.
  std::vector<std::pair<size_t, size_t>> find_all(std::string_view subject) const;
  // Every non-overlapping match replaced by the template: its text is taken
  // literally except "$k" (group k) and "$$" (a dollar sign).
  std::string replace_all(std::string_view subject, std::string_view templ) const;
  // The same, appending the result to out.
  void replace_all_into(std::string_view subject, std::string_view templ, std::string& out) const;
  // The same when the subject holds a match; otherwise out is left as it is
  // and the result is false. Saves the copy of a subject that nothing changes.
  bool replace_all_into_if_match(std::string_view subject, std::string_view templ, std::string& out) const;
  // The texts between the matches, in order, all of them kept (the first
  // before the first match, the last after the last match).
  std::vector<std::string> split(std::string_view subject) const;

  const std::string& pattern() const { return pattern_; }

 private:
  // Runs one match into md; returns the number of pairs set, or 0 for no
  // match.
  int exec(std::string_view subject, size_t from, pcre2_real_match_data_8* md) const;
  // Appends the subject with every match replaced, the first match being the
  // one that md holds (searched from the start of the subject, rc pairs).
  void replace_rest(std::string_view subject, std::string_view templ, std::string& out, int rc,
                    pcre2_real_match_data_8* md) const;
  std::string pattern_;
  pcre2_real_code_8* code_ = nullptr;
  pcre2_real_match_data_8* md_ = nullptr;   // room for every group
  pcre2_real_match_data_8* md0_ = nullptr;  // the whole match only
  bool jit_ = false;
};

}  // namespace Pcre
