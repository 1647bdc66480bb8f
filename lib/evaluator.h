// A small integer expression evaluator: a stack of operand values and a stack of
// operator codes, reduced in the usual order (unary, then * / %, + -, comparisons,
// equality, and, xor, or; equal strengths group from the left). The message
// search pushes the items' truth values with or (1) and and (2) between them.
#pragma once

#include <cstdint>
#include <vector>

enum eval_operator : std::uint8_t {
    kEvalOr = 1,
    kEvalAnd = 2,
    kEvalXor = 3,
    kEvalNotEqual = 4,
    kEvalEqual = 5,
    kEvalGreaterEqual = 6,
    kEvalGreater = 7,
    kEvalLessEqual = 8,
    kEvalLess = 9,
    kEvalMinus = 10,
    kEvalPlus = 11,
    kEvalModulo = 12,
    kEvalDivide = 13,
    kEvalMultiply = 14,
    kEvalNegate = 15,
    kEvalNot = 16,
    kEvalClose = 17,
    kEvalOpen = 18,
};

class expression_evaluator {
  public:
    expression_evaluator() = default;

    void push_value(std::int32_t value);
    void push_operator(std::uint8_t code);
    // Reduces both stacks and returns the last value left; an empty expression is 0 (false).
    std::int32_t evaluate();

    // Division and remainder by 0 give 0; arithmetic wraps at 32 bits.
    static std::int32_t apply(std::uint8_t code, std::int32_t a, std::int32_t b);

    std::size_t value_count() const { return values_.size(); }
    std::size_t operator_count() const { return operators_.size(); }

  private:
    std::vector<std::int32_t> values_;
    std::vector<std::uint8_t> operators_;
};
