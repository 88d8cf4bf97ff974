// Building statistics in tests, and the plain evaluation that the compiled and
// bulk evaluations must agree with.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algexp.hpp"
#include "btree.hpp"
#include "failure.hpp"
#include "treeAE.hpp"

namespace test_support {

// The float statistic with the given leaf values and component texts.
inline TreeAE::Stat<Number::Float>::stat stat_of_texts(std::vector<double> s, const std::vector<std::string>& ae) {
  std::vector<Algexp::algexp<Number::Float>> es;
  for (const auto& t : ae) es.push_back(Algexp::Tvs<Number::Float>::of_string(t));
  return TreeAE::Stat<Number::Float>::create(std::move(s), std::move(es));
}

// The statistic evaluated the plain way, as a function nothing can see into:
// the bottom-up application of the component evaluators, component 1 of the
// root ("hd" fails without components).
template <class N>
std::function<typename N::t(Btree::btree)> plain_eval(const typename TreeAE::Stat<N>::stat& st) {
  using t = typename N::t;
  using vec = std::vector<t>;
  std::vector<std::function<t(const vec&, const vec&)>> fs;
  for (const auto& e : st.ae)
    fs.push_back([e](const vec& xs, const vec& ys) {
      return Algexp::Tvs<N>::eval(e, std::span<const t>(xs), std::span<const t>(ys), false);
    });
  return [fs, s = st.s](Btree::btree tr) {
    vec v = Btree::app_rec(fs, s, tr);
    if (v.empty()) throw Failure("hd");
    return v[0];
  };
}

}  // namespace test_support
