// Bracket expressions whose grouping is not what a reader expects. The
// evaluator knows one level of priority for comparisons and && / ||: each
// takes the whole rest of its group as its right side, so
// "$20==1&&$love>0" is $20==(1&&($love>0)).
#pragma once

#include <string>

struct GroupingAdvice {
  // A comparison stands before && or || (else only && before ||).
  bool comparison = false;
  // The expression with the evaluator's grouping written out; empty when
  // its parentheses would not fit the evaluator's 64 tokens.
  std::string reading;
  // The usual reading (comparisons before &&, && before ||), parenthesised
  // so that the evaluator reads it that way too. A ")" is an operand of 0 to
  // the evaluator, so a group that ends in a product gets a "+0" before its
  // ")" to keep it.
  std::string suggestion;
};

// True when `expression` (as the parser copied it from between the
// brackets) is read otherwise than the usual priorities read it, and the
// difference changes its value for some values of its variables. Both
// written-out forms are checked against the engine's own evaluator before
// they are given.
[[nodiscard]] bool FindMisleadingGrouping(const char* expression, GroupingAdvice* advice);

// True when a ")" closes a group while "*" is the operator in force: the
// evaluator takes the ")" as an operand of 0, so "(2*3)" is 0.
bool ProductEndsAGroup(const char* expression);
