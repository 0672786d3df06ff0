// A result or the reason there is none: what every stage of every kolmaren
// library returns, so that a program's main tells a failure once, in one
// style, and a caller cannot read a result that is not there.
//
//   Expected<Spectra> spectra = load(...);
//   if (!spectra) return unexpected(spectra.reason());
//   use(*spectra);
//
// Like C++23's std::expected with a one-line reason as its error type: the
// reason names what could not be used (file, line, value) without the
// program's name, which main adds.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace kolmaren {

// The reason a stage gives no result.
struct Unexpected {
  std::string reason;
};

inline Unexpected unexpected(std::string reason) { return Unexpected{std::move(reason)}; }

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected failure) : state_(std::in_place_index<1>, std::move(failure.reason)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return checked(); }
  const T& value() const& { return const_cast<Expected*>(this)->checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return const_cast<Expected*>(this)->checked(); }
  T&& operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &const_cast<Expected*>(this)->checked(); }

  // Why there is no result; "" when there is one.
  const std::string& reason() const {
    static const std::string none;
    return has_value() ? none : std::get<1>(state_);
  }

 private:
  T& checked() {
    assert(has_value() && "a result read where there is only a reason");
    return std::get<0>(state_);
  }

  std::variant<T, std::string> state_;
};

// A stage that gives nothing but may fail.
template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Unexpected failure) : reason_(std::move(failure.reason)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
  bool failed_ = false;
};

}  // namespace kolmaren
