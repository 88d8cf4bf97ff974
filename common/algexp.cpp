/*
 * Turns text into tokens for parsing expressions and provides helpers around that. Lexer::peek
 * looks ahead one token and keeps it cached; Lexer::next skips blanks and nested comments, then
 * reads one keyword, name, number, string or character token. An unterminated comment or string
 * throws Parse_failure, and a malformed character literal or unknown byte throws Parse_error.
 * pre_space pads minus signs and comparison characters before lexing, notice_unreadable reports
 * text that failed to parse, and Tvs is instantiated for both number kinds.
 */
#include "algexp.hpp"

#include <iostream>

#include "pcre.hpp"

namespace Algexp {

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 26; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Every byte from 192 up also starts a name.
bool is_ident_start(unsigned char c) { return is_letter(c) || c == '_' || c >= 192; }
// A quote may continue a name, so x' lexes as one token.
bool is_ident_char(unsigned char c) { return is_ident_start(c) || is_digit(c) || c == '\''; }
bool is_op_char(unsigned char c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case '/': case ':':
    case '<': case '=': case '>': case '?': case '@': case '\\': case '^': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Only the listed single letters are keywords: "p" gives Kwd, but "pa" gives Name.
bool is_ident_keyword(const std::string& s) {
  return s.size() == 1 && std::string_view("paevlxy_").find(s[0]) != std::string_view::npos;
}
// "+" is a keyword, but a longer run such as "++" is a Name.
bool is_op_keyword(const std::string& s) {
  return s.size() == 1 && std::string_view("+*/=>").find(s[0]) != std::string_view::npos;
}

}  // namespace

// After the first end of text, at_end_ makes every later call return null without scanning again.
const Token* Lexer::peek() {
  if (!has_) {
    if (at_end_) return nullptr;
    if (!next(tok_)) {
      at_end_ = true;
      return nullptr;
    }
    has_ = true;
  }
  return &tok_;
}

// at(i) gives 0 past the end, so the look-aheads below need no bound checks.
bool Lexer::next(Token& t) {
  const size_t n = text_.size();
  auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(text_[i]) : 0; };
  auto set = [&t](Token::Kind k, std::string s) {
    t.kind = k;
    t.text = std::move(s);
    return true;
  };
  for (;;) {
    if (pos_ >= n) return false;
    unsigned char c = at(pos_);
    if (is_blank(c)) {
      ++pos_;
      continue;
    }
    if (c == '(' && pos_ + 1 < n && text_[pos_ + 1] == '*') {
      // A comment, possibly holding nested ones; skipped like a blank.
      pos_ += 2;
      int depth = 1;
      while (depth > 0) {
        // An unclosed comment throws instead of silently ending the text.
        if (pos_ >= n) throw Parse_failure();
        if (text_[pos_] == '(' && pos_ + 1 < n && text_[pos_ + 1] == '*') {
          ++depth;
          pos_ += 2;
        } else if (text_[pos_] == '*' && pos_ + 1 < n && text_[pos_ + 1] == ')') {
          --depth;
          pos_ += 2;
        } else {
          ++pos_;
        }
      }
      continue;
    }
    size_t start = pos_;
    if (c == '(' || c == ')' || c == ',' || c == '[' || c == ']') {
      ++pos_;
      return set(Token::Kwd, std::string(1, static_cast<char>(c)));
    }
    if (is_ident_start(c)) {
      while (pos_ < n && is_ident_char(at(pos_))) ++pos_;
      std::string s = text_.substr(start, pos_ - start);
      bool kw = is_ident_keyword(s);
      return set(kw ? Token::Kwd : Token::Name, std::move(s));
    }
    // "- x" gives the keyword "-", "-3" falls through to numbers, and "->" to operator runs.
    if (c == '-' && !is_digit(at(pos_ + 1)) && !is_op_char(at(pos_ + 1))) {
      ++pos_;
      return set(Token::Kwd, "-");
    }
    // A run goes on through operator characters and minuses, so "<-" is one token.
    if (is_op_char(c) || (c == '-' && is_op_char(at(pos_ + 1)))) {
      ++pos_;
      while (pos_ < n && (is_op_char(at(pos_)) || at(pos_) == '-')) ++pos_;
      std::string s = text_.substr(start, pos_ - start);
      bool kw = is_op_keyword(s);
      return set(kw ? Token::Kwd : Token::Name, std::move(s));
    }
    // Only a digit, or a '-' followed by a digit, gets here. For example, "12" is an Int, while
    // "1." and "-2.5e3" are Floats.
    if (is_digit(c) || c == '-') {
      // Digits, then optionally "." and digits, then optionally an exponent.
      if (c == '-') ++pos_;
      while (is_digit(at(pos_))) ++pos_;
      bool is_float = false;
      if (at(pos_) == '.') {
        is_float = true;
        ++pos_;
        while (is_digit(at(pos_))) ++pos_;
      }
      if (at(pos_) == 'e' || at(pos_) == 'E') {
        is_float = true;
        ++pos_;
        if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
        while (is_digit(at(pos_))) ++pos_;
      }
      std::string s = text_.substr(start, pos_ - start);
      if (is_float) {
        t.fval = Number::float_of_string(s);
        return set(Token::Float, std::move(s));
      }
      t.ival = Number::int_of_string(s);
      return set(Token::Int, std::move(s));
    }
    // The token keeps its quotes and escapes, and a backslash skips the next character, so an
    // escaped quote doesn't end the string.
    if (c == '"') {
      ++pos_;
      for (;;) {
        if (pos_ >= n) throw Parse_failure();
        char d = text_[pos_++];
        if (d == '"') break;
        if (d == '\\') {
          if (pos_ >= n) throw Parse_failure();
          ++pos_;
        }
      }
      return set(Token::String, text_.substr(start, pos_ - start));
    }
    if (c == '\'') {
      // One character or a backslash and one character, then a quote.
      size_t q = pos_ + 1;
      if (q >= n) throw Parse_error("Illegal character literal");
      if (text_[q] == '\\') ++q;
      // Only 'a' or a backslash with one character fits; "'ab'" fails because the byte after 'a'
      // is not a quote.
      if (q >= n || at(q + 1) != '\'' || q + 1 >= n) throw Parse_error("Illegal character literal");
      pos_ = q + 2;
      return set(Token::Char, text_.substr(start, pos_ - start));
    }
    throw Parse_error("Illegal character " + std::string(1, static_cast<char>(c)));
  }
}

// Padding makes the lexer see each '-', '>' and '=' on its own as a keyword, rather than inside a
// number or an operator run such as ">=".
std::string pre_space(const std::string& text) {
  static const Pcre::Regex minus("-");
  static const Pcre::Regex gt_eq("([>=])");
  return gt_eq.replace_all(minus.replace_all(text, " - "), " $1 ");
}

// Writes to standard output and throws nothing.
void notice_unreadable(const std::string& text) { std::cout << "Algexp's of_string failed to parse " << text << "\n"; }

template struct Tvs<Number::Int>;
template struct Tvs<Number::Float>;

}  // namespace Algexp
