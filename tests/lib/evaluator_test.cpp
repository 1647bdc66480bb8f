#include "lib/evaluator.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Pushes v0 op0 v1 op1 v2 ... as the message search does and evaluates.
std::int32_t run(const std::vector<std::int32_t>& values, const std::vector<std::uint8_t>& ops) {
    expression_evaluator e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        e.push_value(values[i]);
        if (i < ops.size()) e.push_operator(ops[i]);
    }
    for (std::size_t i = values.size(); i < ops.size(); ++i) e.push_operator(ops[i]);
    return e.evaluate();
}

TEST(Evaluator, AndBindsTighterThanOr) {
    const struct {
        std::vector<std::int32_t> values;
        std::vector<std::uint8_t> ops;
        std::int32_t result;
    } cases[] = {
        {{0, 1, 1}, {kEvalOr, kEvalAnd}, 1},  // A or (B and C)
        {{1, 0, 0}, {kEvalOr, kEvalAnd}, 1},
        {{0, 1, 0}, {kEvalOr, kEvalAnd}, 0},
        {{1, 0, 0}, {kEvalAnd, kEvalOr}, 0},  // (A and B) or C
        {{1, 1, 0}, {kEvalAnd, kEvalOr}, 1},
        {{0, 0, 1}, {kEvalAnd, kEvalOr}, 1},
        {{1, 1, 0, 1}, {kEvalAnd, kEvalAnd, kEvalOr}, 1},
        {{1, 0, 1, 0}, {kEvalOr, kEvalOr, kEvalOr}, 1},
        {{0, 0, 0, 0}, {kEvalOr, kEvalOr, kEvalOr}, 0},
        {{1, 1, 1, 1}, {kEvalAnd, kEvalAnd, kEvalAnd}, 1},
        {{5, 7}, {kEvalAnd}, 1},  // any non-zero value is true
        {{1}, {}, 1},
        {{0}, {}, 0},
        {{42}, {}, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "values " << c.values.size() << " first " << c.values[0]);
        EXPECT_EQ(run(c.values, c.ops), c.result);
    }
}

TEST(Evaluator, ArithmeticAndComparisons) {
    const struct {
        std::vector<std::int32_t> values;
        std::vector<std::uint8_t> ops;
        std::int32_t result;
    } cases[] = {
        {{7, 3, 1}, {kEvalMinus, kEvalPlus}, 5},  // (7 - 3) + 1, though + has the higher code
        {{2, 3, 4}, {kEvalPlus, kEvalMultiply}, 14},
        {{2, 3, 4}, {kEvalMultiply, kEvalPlus}, 10},
        {{10, 2, 3}, {kEvalMinus, kEvalMultiply}, 4},
        {{8, 2, 2}, {kEvalDivide, kEvalMultiply}, 8},  // (8 / 2) * 2
        {{9, 4, 3}, {kEvalModulo, kEvalMultiply}, 3},  // (9 % 4) * 3
        {{1, 2, 3}, {kEvalLess, kEvalPlus}, 1},        // 1 < (2 + 3)
        {{5, 2, 3}, {kEvalEqual, kEvalPlus}, 1},       // 5 == 2 + 3
        {{3, 4, 1}, {kEvalGreater, kEvalEqual}, 0},    // (3 > 4) == 1
        {{1, 1, 0}, {kEvalXor, kEvalAnd}, 1},          // 1 xor (1 and 0)
        {{10, 4, 3}, {kEvalMinus, kEvalMinus}, 3},     // equal codes group from the left
        {{7, 0}, {kEvalDivide}, 0},                    // by zero gives 0
        {{7, 0}, {kEvalModulo}, 0},
        {{7, 2}, {kEvalModulo}, 1},
        {{INT_MIN, -1}, {kEvalDivide}, INT_MIN},  // wraps instead of trapping
        {{3, 3}, {kEvalXor}, 0},
        {{3, 4}, {kEvalXor}, 1},
        {{3, 4}, {kEvalLess}, 1},
        {{3, 4}, {kEvalGreaterEqual}, 0},
        {{4, 4}, {kEvalEqual}, 1},
        {{0, 0}, {kEvalOr, kEvalNot}, 1},  // 0 or not 0
        {{1, 5}, {kEvalAnd, kEvalNegate}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.values[0] << " op " << int(c.ops[0]));
        EXPECT_EQ(run(c.values, c.ops), c.result);
    }
    EXPECT_EQ(expression_evaluator::apply(99, 1, 1), 0);
    EXPECT_EQ(expression_evaluator::apply(kEvalNegate, 0, 5), -5);
}

TEST(Evaluator, EmptyGroupsAndStacksOutOfStep) {
    // An empty group is dropped and the rest evaluates as usual.
    EXPECT_EQ(run({1, 0}, {kEvalAnd, kEvalOpen, kEvalClose}), 0);
    // More operators than values: the spare ones are dropped, never read past the values.
    EXPECT_EQ(run({6}, {kEvalPlus, kEvalMultiply}), 6);
    expression_evaluator e;
    EXPECT_EQ(e.evaluate(), 0);
    e.push_operator(kEvalAnd);
    EXPECT_EQ(e.evaluate(), 0);
    // The evaluator can be filled again after a run.
    e.push_value(2);
    e.push_operator(kEvalPlus);
    e.push_value(2);
    EXPECT_EQ(e.evaluate(), 4);
    EXPECT_EQ(e.operator_count(), 0u);
    // Big stacks grow past their first allocation.
    std::vector<std::int32_t> vals(3000, 0);
    vals.back() = 1;
    std::vector<std::uint8_t> ops(2999, kEvalOr);
    EXPECT_EQ(run(vals, ops), 1);
}

}  // namespace
