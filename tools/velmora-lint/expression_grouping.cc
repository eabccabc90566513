#include "expression_grouping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/work_memory.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits the text into the evaluator's tokens. False when it holds more than
// the evaluator keeps: the tail it drops cannot be shown faithfully.
bool Tokenize(const char* text, std::vector<std::string_view>* out) {
  std::string_view tokens[CWorkMemory::kMaxTokens + 1];
  const int count = CWorkMemory::SplitTokens(text, tokens, CWorkMemory::kMaxTokens + 1);
  out->assign(tokens, tokens + count);
  return count <= CWorkMemory::kMaxTokens;
}

// A comparison or && / ||, as the evaluator tells them from other tokens.
bool IsRelation(std::string_view t) {
  const char second = t.size() > 1 ? t[1] : '\0';
  return t[0] == '<' || t[0] == '>' || t[0] == '|' || t[0] == '&' || second == '=';
}

// Priorities in the usual reading; the evaluator gives them all one level.
enum Priority { kOr = 1, kAnd = 2, kCompare = 3 };

Priority PriorityOf(std::string_view op) {
  if (op[0] == '|') return kOr;
  if (op[0] == '&') return kAnd;
  return kCompare;
}

// The comparisons and && / || of one group as the evaluator reads it: the
// first takes the rest of the group as its right side, and so on. A group
// is the whole text, a parenthesis or the right side of an assignment.
struct Chain {
  int start = 0;
  std::vector<int> ops;  // token indices
  int end = 0;           // the token where the evaluator stops reading it
};

class CChainReader {
 public:
  explicit CChainReader(const std::vector<std::string_view>& tokens) : tokens_(tokens) {}

  // Walks the tokens from p exactly as CWorkMemory::EvaluateFrom does, and
  // leaves p where it leaves it. A comparison's right side is read there by
  // a nested call, which ends where its caller ends: here it is kept in the
  // same chain.
  void Read(int& p) {
    const int n = static_cast<int>(tokens_.size());
    const size_t index = chains.size();
    chains.push_back({p, {}, p});
    bool hasTarget = false;
    for (; p < n; ++p) {
      std::string_view t = tokens_[p];
      if (IsDigit(t[0]) || t == "$" || t == "(" || t == ")") {
        hasTarget = false;
        if (t == "$") {
          if (p + 1 < n) {
            ++p;
            hasTarget = true;
          }
        } else if (t == "(") {
          ++p;
          Read(p);
        } else if (t == ")") {
          break;
        }
        continue;
      }
      if (IsRelation(t)) {
        chains[index].ops.push_back(p);
        hasTarget = false;
        continue;
      }
      if (t == "=") {
        if (!hasTarget) continue;
        ++p;
        if (p < n && tokens_[p] == "\"") {
          ++p;
          if (p < n && tokens_[p] != "\"") ++p;
          ++p;
          break;
        }
        Read(p);
        break;
      }
      if (t == "+" || t == "-" || t == "*" || t == "/") hasTarget = false;
    }
    chains[index].end = std::min(p, n);
  }

  std::vector<Chain> chains;

 private:
  const std::vector<std::string_view>& tokens_;
};

// Parentheses to write into the gaps before each token (and after the last).
// The evaluator takes a ")" for an operand of value 0 under the operator in
// force, so "(2*3)" gives 0: a parenthesis closed right after a product
// needs a "+0" before it to keep the product. `Write` puts one before the
// closers of every gap marked in `zero`.
class CParentheses {
 public:
  explicit CParentheses(size_t tokens) : opens_(tokens + 1), closes_(tokens + 1) {}
  void Around(int begin, int end) {
    ++opens_[begin];
    ++closes_[end];
  }
  void Open(int at) { ++opens_[at]; }
  void Close(int at, int count) { closes_[at] += count; }
  int Closes(size_t gap) const { return closes_[gap]; }
  size_t Gaps() const { return closes_.size(); }
  std::string Write(const std::vector<std::string_view>& tokens, const std::vector<bool>& zero) const {
    std::string out;
    for (size_t gap = 0; gap < opens_.size(); ++gap) {
      if (closes_[gap] && zero[gap]) out += "+0";
      out.append(closes_[gap], ')');
      out.append(opens_[gap], '(');
      if (gap < tokens.size()) out.append(tokens[gap]);
    }
    return out;
  }

 private:
  std::vector<int> opens_, closes_;
};

// The usual reading of one chain: || below &&, && below the comparisons,
// each left to right. Operands are the stretches between the operators.
class CUsualReading {
 public:
  CUsualReading(const Chain& chain, const std::vector<std::string_view>& tokens, CParentheses* out)
      : chain_(chain), tokens_(tokens), out_(out) {}

  void Write() {
    const int last = static_cast<int>(chain_.ops.size());
    Node root = Build(0, last);
    Parenthesise(root);
  }

 private:
  struct Node {
    int op = -1;  // index into chain.ops; -1 for an operand
    int firstOperand = 0, lastOperand = 0;
    int left = -1, right = -1;  // into nodes_
  };

  // Operands first..last, with the operators between them.
  Node Build(int first, int last) {
    Node node;
    node.firstOperand = first;
    node.lastOperand = last;
    if (first == last) return node;
    // The operator of the lowest priority, the rightmost of those, is applied last.
    int root = first;
    for (int i = first; i < last; ++i) {
      if (Priority(i) <= Priority(root)) root = i;
    }
    node.op = root;
    nodes_.push_back(Build(first, root));
    node.left = static_cast<int>(nodes_.size()) - 1;
    nodes_.push_back(Build(root + 1, last));
    node.right = static_cast<int>(nodes_.size()) - 1;
    return node;
  }

  int Priority(int op) const { return PriorityOf(tokens_[chain_.ops[op]]); }
  int Begin(int operand) const { return operand == 0 ? chain_.start : chain_.ops[operand - 1] + 1; }
  int End(int operand) const {
    return operand == static_cast<int>(chain_.ops.size()) ? chain_.end : chain_.ops[operand];
  }

  void Parenthesise(const Node& node) {
    if (node.op < 0) return;
    const int priority = Priority(node.op);
    for (int child : {node.left, node.right}) {
      const Node& c = nodes_[child];
      if (c.op < 0) continue;
      // Comparisons inside && / ||, and && inside ||, get parentheses to be
      // plain. The evaluator needs them around every left side of more than
      // one operand, except in a run of one logic operator, which gives the
      // same either way.
      const int childPriority = Priority(c.op);
      if (priority == kCompare || childPriority == kCompare || childPriority != priority) {
        out_->Around(Begin(c.firstOperand), End(c.lastOperand));
      }
      Parenthesise(c);
    }
  }

  const Chain& chain_;
  const std::vector<std::string_view>& tokens_;
  CParentheses* out_;
  std::vector<Node> nodes_;
};

// Whether an operator stands before one that usually binds less tightly.
bool Misleads(const Chain& chain, const std::vector<std::string_view>& tokens, bool* comparison) {
  bool misleads = false;
  int strongest = 0;
  for (int op : chain.ops) {
    const int priority = PriorityOf(tokens[op]);
    if (strongest > priority) {
      misleads = true;
      if (strongest == kCompare) *comparison = true;
    }
    strongest = std::max(strongest, priority);
  }
  return misleads;
}

// Whether a ")" written before token `gap` would meet a product: the last
// operator before it in its call is "*" or "/". The call begins after a
// comparison, && / ||, an assignment or an opening parenthesis.
bool EndsInProduct(const std::vector<std::string_view>& tokens, size_t gap) {
  int depth = 0;
  for (size_t i = gap; i-- > 0;) {
    std::string_view t = tokens[i];
    if (i > 0 && tokens[i - 1] == "$") continue;  // a variable's name
    if (t == ")") {
      ++depth;
    } else if (t == "(") {
      if (depth-- == 0) return false;
    } else if (depth == 0) {
      if (t == "*" || t == "/") return true;
      if (t == "+" || t == "-" || t == "=" || IsRelation(t)) return false;
    }
  }
  return false;
}

// Values to try for the variables and flags an expression reads.
class CSamples {
 public:
  static constexpr size_t kMaxSamples = 1024;

  explicit CSamples(const std::vector<std::string_view>& tokens) {
    std::vector<int32_t> numbers = {0, 1, 2, 3, -1};
    for (size_t i = 0; i < tokens.size(); ++i) {
      std::string_view t = tokens[i];
      if (t == "$" && i + 1 < tokens.size()) {
        std::string_view name = tokens[++i];
        bool flag = std::all_of(name.begin(), name.end(), IsDigit);
        if (std::none_of(operands_.begin(), operands_.end(), [&](const Operand& o) { return o.name == name; })) {
          operands_.push_back({std::string(name), flag});
        }
      } else if (IsDigit(t[0]) && numbers.size() < 16) {
        int32_t n = CWorkMemory::ToNumber(t);
        for (int32_t v : {n, n - 1, n + 1}) {
          if (std::find(numbers.begin(), numbers.end(), v) == numbers.end()) numbers.push_back(v);
        }
      }
    }
    numbers_ = numbers;
    // Longer names first: a stored name also answers to longer names that
    // begin with it, and each operand must get its own slot.
    std::stable_sort(operands_.begin(), operands_.end(),
                     [](const Operand& a, const Operand& b) { return a.name.size() > b.name.size(); });
    count_ = 1;
    exhaustive_ = true;
    for (const Operand& o : operands_) {
      count_ *= o.flag ? 2 : numbers_.size();
      if (count_ > kMaxSamples) {
        exhaustive_ = false;
        count_ = kMaxSamples;
        break;
      }
    }
  }

  size_t count() const { return count_; }

  // Sets every operand for sample `index` in a cleared memory.
  void Apply(size_t index, CWorkMemory* memory) const {
    memory->Reset();
    uint64_t digits = index;
    uint64_t random = index * 0x9E3779B97F4A7C15ull + 0x5EED;  // the same values for the same index
    for (const Operand& o : operands_) {
      const size_t radix = o.flag ? 2 : numbers_.size();
      size_t pick;
      if (exhaustive_) {
        pick = digits % radix;
        digits /= radix;
      } else {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        pick = static_cast<size_t>(random >> 33) % radix;
      }
      memory->SetNumber(o.name, o.flag ? static_cast<int32_t>(pick) : numbers_[pick]);
    }
  }

 private:
  struct Operand {
    std::string name;
    bool flag;
  };
  std::vector<Operand> operands_;
  std::vector<int32_t> numbers_;
  size_t count_ = 1;
  bool exhaustive_ = true;
};

}  // namespace

bool FindMisleadingGrouping(const char* expression, GroupingAdvice* advice) {
  if (!expression || !*expression) return false;
  std::vector<std::string_view> tokens;
  if (!Tokenize(expression, &tokens) || tokens.empty()) return false;
  CChainReader reader(tokens);
  int p = 0;
  reader.Read(p);

  const size_t n = tokens.size();
  CParentheses reading(n), usual(n);
  // Where the written-out reading closes a group that the expression closes
  // only by its end, a product there must keep its value.
  std::vector<bool> openEnds(n + 1, false);
  bool misleads = false, comparison = false;
  for (const Chain& chain : reader.chains) {
    if (!Misleads(chain, tokens, &comparison)) continue;
    misleads = true;
    // Each operator but the last opens a parenthesis after itself; all of
    // them close where the group ends.
    for (size_t k = 0; k + 1 < chain.ops.size(); ++k) reading.Open(chain.ops[k] + 1);
    reading.Close(chain.end, static_cast<int>(chain.ops.size()) - 1);
    if (static_cast<size_t>(chain.end) >= n || tokens[chain.end] != ")") {
      openEnds[chain.end] = EndsInProduct(tokens, chain.end);
    }
    CUsualReading(chain, tokens, &usual).Write();
  }
  if (!misleads) return false;

  // Written out, the forms must still fit the evaluator's tokens.
  std::vector<bool> zero(n + 1, false);
  for (size_t gap = 0; gap < usual.Gaps(); ++gap) zero[gap] = usual.Closes(gap) > 0 && EndsInProduct(tokens, gap);
  const std::string readingCheck = reading.Write(tokens, openEnds);
  const std::string suggestion = usual.Write(tokens, zero);
  auto fits = [](const std::string& text) {
    std::vector<std::string_view> scratch;
    return Tokenize(text.c_str(), &scratch);
  };
  // Without room for its parentheses the reading is not shown.
  const bool showReading = fits(readingCheck);
  if (!fits(suggestion)) return false;

  // The engine's evaluator decides, over samples of the variables' values:
  // the grouping shown must be the one it uses, and the usual reading must
  // give another value at least once, or the difference does not matter.
  CSamples samples(tokens);
  CWorkMemory memory;
  auto values = [&](const std::string& text) {
    std::vector<int32_t> out(samples.count());
    for (size_t i = 0; i < samples.count(); ++i) {
      samples.Apply(i, &memory);
      out[i] = memory.Evaluate(text.c_str());
    }
    return out;
  };
  const std::vector<int32_t> given = values(expression);
  if ((showReading && values(readingCheck) != given) || values(suggestion) == given) return false;
  advice->comparison = comparison;
  advice->reading = showReading ? reading.Write(tokens, std::vector<bool>(n + 1, false)) : std::string();
  advice->suggestion = suggestion;
  return true;
}

bool ProductEndsAGroup(const char* expression) {
  if (!expression) return false;
  // The operator in force at each open group; a group starts as with "+".
  std::vector<char> inForce{'+'};
  for (const char* p = expression; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      while (p[1] && p[1] != '"') ++p;
      if (p[1]) ++p;
    } else if (c == '(') {
      inForce.push_back('+');
    } else if (c == ')') {
      if (inForce.back() == '*') return true;
      if (inForce.size() > 1) inForce.pop_back();
    } else if (c == '*') {
      inForce.back() = '*';
    } else if (std::strchr("+-<>=&|", c)) {
      inForce.back() = c;
    }
  }
  return false;
}

