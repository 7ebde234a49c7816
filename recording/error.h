#ifndef BRIMLET_RECORDING_ERROR_H
#define BRIMLET_RECORDING_ERROR_H

// Errors of the recording layer are values: every call that can fail returns
// a Status or a Result<T>, whose Error says what is wrong and where (a file
// offset, a record, a field).  No exception leaves the layer.

#include <optional>
#include <string>
#include <utility>

namespace brimlet::recording {

struct Error {
  std::string message;
};

class Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: an error converts to a failed status
  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}     // NOLINT: a value converts to a success
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: an error converts to a failure
  bool ok() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace brimlet::recording

#endif
