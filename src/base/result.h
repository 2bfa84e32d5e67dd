// Result<T>: a value or a human-readable error text. Operations that "answer an
// error text" return it; callers propagate with KORVATH_TRY.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvath {

struct Error {
  std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

// Holds exactly one of two alternatives: index 0 is the value, index 1 the error. Reading the
// wrong one through std::get throws std::bad_variant_access, so test ok() first.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}
  // Takes anything convertible to T in one step, so a function returning Result<std::string> can
  // return a string literal. Error and T itself are excluded and go to the constructors above.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, T>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  // Moves the error out, so a failure in a Result<T> can be returned as a Result of another type.
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success is the default state, which is why "return {};" reports success from a function
  // returning Status.
  Result() = default;
  Result(Error error) : error_(std::move(error.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  // Kept apart from the text, so an error with an empty text still counts as a failure.
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace korvath

#define KORVATH_CONCAT_INNER(a, b) a##b
#define KORVATH_CONCAT(a, b) KORVATH_CONCAT_INNER(a, b)

// KORVATH_TRY(auto x, expr): binds the value of a Result or returns its error.
#define KORVATH_TRY(decl, expr) KORVATH_TRY_IMPL(KORVATH_CONCAT(korvath_try_, __LINE__), decl, expr)
// Evaluates expr once into a temporary named after the line. It expands to several statements so
// that decl stays visible afterwards; it therefore cannot be the body of an unbraced if, nor
// appear twice on one line in the same scope.
#define KORVATH_TRY_IMPL(tmp, decl, expr)            \
  auto tmp = (expr);                                 \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()

// KORVATH_CHECK(expr): returns the error of a Result<void>.
#define KORVATH_CHECK(expr)                                              \
  do {                                                                   \
    auto korvath_check_r = (expr);                                       \
    if (!korvath_check_r.ok()) return std::move(korvath_check_r).take_error(); \
  } while (0)

// Coroutine forms of the two macros above.
#define KORVATH_CO_TRY(decl, expr) KORVATH_CO_TRY_IMPL(KORVATH_CONCAT(korvath_try_, __LINE__), decl, expr)
// A coroutine may not contain a plain return, so the error leaves through co_return.
#define KORVATH_CO_TRY_IMPL(tmp, decl, expr)            \
  auto tmp = (expr);                                    \
  if (!tmp.ok()) co_return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()
#define KORVATH_CO_CHECK(expr)                                              \
  do {                                                                      \
    auto korvath_check_r = (expr);                                          \
    if (!korvath_check_r.ok()) co_return std::move(korvath_check_r).take_error(); \
  } while (0)
