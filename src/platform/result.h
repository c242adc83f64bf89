// The one way a host operation's failure travels with its reason: a Result holds what the
// operation made, or that it failed and why, in plain words (a line as the user is told it).
// DOS result codes are another matter: they stay the int codes of dos_codes.h.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace einricht {

// What a failed operation answers, converted to the Result its function returns.
struct Failure {
  std::string reason;
};

inline Failure Failed(std::string reason) {
  return Failure{std::move(reason)};
}

template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // a success
  Result(Failure failure) : reason_(std::move(failure.reason)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value of a success.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why it failed; empty for a success.
  const std::string& reason() const { return reason_; }

 private:
  std::optional<T> value_;
  std::string reason_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // a success
  Result(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  bool failed_ = false;
  std::string reason_;
};

}  // namespace einricht
