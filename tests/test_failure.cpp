/*
 * Checks the one-line text each failure kind renders: the kind's name, then any arguments in
 * parentheses with strings quoted, and that quoting escapes backslashes, quotes and control
 * characters.
 */
#include <gtest/gtest.h>

#include "failure.hpp"

TEST(Failure, RendersKindAndArguments) {
  EXPECT_EQ(Failure("seed not found in ctl file!\n").to_string(), "Failure(\"seed not found in ctl file!\\n\")");
  EXPECT_EQ(Assert_failure("common/mat", 89, 4).to_string(), "Assert_failure(\"common/mat\", 89, 4)");
  EXPECT_EQ(Not_found().to_string(), "Not_found");
  // A kind inside Common_base renders with a dot between the names.
  EXPECT_EQ(Common_base::Bad_float().to_string(), "Common_base.Bad_float");
  EXPECT_EQ(Invalid_argument("index out of bounds").to_string(), "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(Division_by_zero().to_string(), "Division_by_zero");
  EXPECT_EQ(End_of_file().to_string(), "End_of_file");
  EXPECT_EQ(Sys_error("x: No such file or directory").to_string(), "Sys_error(\"x: No such file or directory\")");
}

TEST(Failure, QuotesKeepTheLineOnOneLine) {
  EXPECT_EQ(Failures::quote("a\\b\"c\n\t\r"), "\"a\\\\b\\\"c\\n\\t\\r\"");
  // Control bytes become three decimal digits, so 0x1f gives \031.
  EXPECT_EQ(Failures::quote(std::string("\x01\x1f", 2)), "\"\\001\\031\"");
  // Bytes above ASCII pass through unescaped.
  EXPECT_EQ(Failures::quote("\xc3\xa9"), "\"\xc3\xa9\"");
}
