/*
 * Evaluates a flat integer expression held as two stacks, values and operator codes, both filled
 * in reading order. evaluate scans the operators from the left, applies the first one that its
 * successor does not outrank, shrinks the stacks and starts again until one of them is empty. A
 * binary operator at index i works on values i and i + 1, so callers must push the two kinds in
 * step.
 */
#include "lib/evaluator.h"

namespace {

// Keeps the low 32 bits: 2147483647 + 1 comes out as -2147483648.
std::int32_t wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

bool is_unary(std::uint8_t code) {
    return code == kEvalNegate || code == kEvalNot;
}

// Binding strength in the usual order (the codes themselves are not ordered
// that way: minus has a lower code than plus, greater-than than less-than).
int binding(std::uint8_t code) {
    switch (code) {
        case kEvalOr:
            return 1;
        case kEvalXor:
            return 2;
        case kEvalAnd:
            return 3;
        case kEvalNotEqual:
        case kEvalEqual:
            return 4;
        case kEvalGreaterEqual:
        case kEvalGreater:
        case kEvalLessEqual:
        case kEvalLess:
            return 5;
        case kEvalMinus:
        case kEvalPlus:
            return 6;
        case kEvalModulo:
        case kEvalDivide:
        case kEvalMultiply:
            return 7;
        case kEvalNegate:
        case kEvalNot:
            return 8;
        case kEvalClose:
        case kEvalOpen:
            return 9;
        default:
            return 0;
    }
}

}  // namespace

void expression_evaluator::push_value(std::int32_t value) {
    if (values_.capacity() == 0) values_.reserve(256);
    values_.push_back(value);
}

void expression_evaluator::push_operator(std::uint8_t code) {
    if (operators_.capacity() == 0) operators_.reserve(1024);
    operators_.push_back(code);
}

std::int32_t expression_evaluator::apply(std::uint8_t code, std::int32_t a, std::int32_t b) {
    // Widened to 64 bits so that no step overflows; even -2147483648 / -1 fits, and wrap brings it
    // back to 32 bits.
    const std::int64_t x = a, y = b;
    switch (code) {
        case kEvalOr:
            return (a != 0 || b != 0) ? 1 : 0;
        case kEvalAnd:
            return (a != 0 && b != 0) ? 1 : 0;
        case kEvalXor:
            return (a ^ b) != 0 ? 1 : 0;
        case kEvalNotEqual:
            return a != b;
        case kEvalEqual:
            return a == b;
        case kEvalGreaterEqual:
            return a >= b;
        case kEvalGreater:
            return a > b;
        case kEvalLessEqual:
            return a <= b;
        case kEvalLess:
            return a < b;
        case kEvalMinus:
            return wrap(x - y);
        case kEvalPlus:
            return wrap(x + y);
        case kEvalModulo:
            return b == 0 ? 0 : wrap(x % y);
        case kEvalDivide:
            return b == 0 ? 0 : wrap(x / y);
        case kEvalMultiply:
            return wrap(x * y);
        case kEvalNegate:
            // The unary codes work on b; evaluate passes the same value as both operands.
            return wrap(-y);
        case kEvalNot:
            return b == 0 ? 1 : 0;
        default:
            return 0;
    }
}

std::int32_t expression_evaluator::evaluate() {
    // Each pass removes at least one operator, since the last one is never skipped, so the loop
    // ends. In 2 + 3 * 4 the plus waits, 3 * 4 leaves the values 2 and 12, and the next pass gives
    // 14.
    while (!operators_.empty() && !values_.empty()) {
        for (std::size_t i = 0; i < operators_.size(); ++i) {
            const std::uint8_t op = operators_[i];
            const bool last = i + 1 == operators_.size();
            const std::uint8_t next = last ? 0 : operators_[i + 1];
            if (op == kEvalOpen && next == kEvalClose) {
                operators_.erase(operators_.begin() + static_cast<std::ptrdiff_t>(i),
                                 operators_.begin() + static_cast<std::ptrdiff_t>(i + 2));
                break;
            }
            if (is_unary(op) && next == kEvalOpen) continue;
            // Only a strictly stronger successor holds an operator back. Equal strength applies at
            // once, so 10 - 3 - 2 becomes 7 - 2 = 5.
            if (!last && binding(op) < binding(next) && next != kEvalClose) continue;
            // Apply now. An operator without its operands (a stack pushed out of
            // step) is dropped rather than read past the values.
            if (is_unary(op)) {
                // Each binary operator skipped on the left accounts for one value, so the operand
                // sits at the same index: in 2 * -3 the negation is operator 1 and 3 is value 1.
                if (i < values_.size()) values_[i] = apply(op, values_[i], values_[i]);
            } else if (i + 1 < values_.size()) {
                values_[i] = apply(op, values_[i], values_[i + 1]);
                values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i + 1));
            }
            operators_.erase(operators_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Operators that never had a value are dropped, so they cannot leak into the next expression.
    operators_.clear();
    if (values_.empty()) return 0;
    std::int32_t v = values_.back();
    values_.pop_back();
    return v;
}
