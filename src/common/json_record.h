// Reading a record (a struct of named fields) from a JSON value in either of its forms: an
// object whose keys name the fields (unknown keys ignored whatever they hold; a field's key
// given twice fails), or an array of the field values in declaration order. Each record lists its
// fields once, with how a missing one is treated.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/json_document.h"
#include "common/json_read.h"
#include "common/result.h"

namespace varnek::json {

enum class Missing {
  Default,      // a missing field keeps the record's default value
  Fails,        // missing from the object or from the array: the read fails
  FailsInArray  // missing from the object reads as absent; the array must hold it
};

template <class T>
struct Field {
  std::string_view name;
  Status (*read)(const Json& value, T& record);
  Missing missing = Missing::Default;
};

// Stores a reader's value into a field, or passes its error on.
template <class V, class Target>
Status assign(Result<V> read, Target& target) {
  if (!read) return std::move(read).take_error();
  target = std::move(read).value();
  return {};
}

// record holds the defaults on entry; name is the record's type name for error texts
// ("struct RconProfile", "struct RconProfile with 6 elements").
template <class T, std::size_t N>
Result<T> read_record(const Json& value, std::string_view name,
                      const std::array<Field<T>, N>& fields, T record) {
  if (value.is_object()) {
    std::array<bool, N> seen{};
    for (const auto& [key, item] : value.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].name != key) continue;
        if (is_repeated(item)) return make_error(duplicate_field(key));
        seen[i] = true;
        if (Status status = fields[i].read(item, record); !status) {
          return std::move(status).take_error();
        }
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && fields[i].missing == Missing::Fails) {
        return make_error(missing_field(fields[i].name));
      }
    }
    return record;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= count) {
        if (fields[i].missing == Missing::Default) continue;
        return make_error(invalid_length(
            i, "struct " + std::string(name) + " with " + std::to_string(N) + " elements"));
      }
      if (Status status = fields[i].read(value[i], record); !status) {
        return std::move(status).take_error();
      }
    }
    if (count > N) return make_error(invalid_length(count, "fewer elements in array"));
    return record;
  }
  return make_error(invalid_type(value, "struct " + std::string(name)));
}

}  // namespace varnek::json
