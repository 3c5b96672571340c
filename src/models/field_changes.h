#pragma once

#include <optional>

// Helpers for the records' copyWith: a change given as an optional value
// replaces the field; an absent change keeps it.
namespace record_fields {

template <typename T>
void replace(T &field, const std::optional<T> &with) {
    if (with) {
        field = *with;
    }
}

template <typename T>
void replace(std::optional<T> &field, const std::optional<T> &with) {
    if (with) {
        field = *with;
    }
}

}  // namespace record_fields
