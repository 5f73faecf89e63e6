#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/history/Dictation.h"

// The members of a history record as the file names them, in the file's order. The writer, both
// readers and the hash walk this one list; a member's C++ type says how it is written and read,
// and an optional one is left out of the file when absent.
namespace DictationFields {

template <typename T>
struct Field {
    const char* name;
    T Dictation::*member;
};

inline constexpr std::tuple kAll{
    Field<QUuid>{"id", &Dictation::id},
    Field<QDateTime>{"date", &Dictation::date},
    Field<double>{"durationSeconds", &Dictation::durationSeconds},
    Field<qint64>{"wordCount", &Dictation::wordCount},
    Field<QString>{"text", &Dictation::text},
    Field<std::optional<QString>>{"rawText", &Dictation::rawText},
    Field<std::optional<qint64>>{"transcribeMs", &Dictation::transcribeMs},
    Field<std::optional<qint64>>{"cleanupMs", &Dictation::cleanupMs},
    Field<std::optional<qint64>>{"audioBytes", &Dictation::audioBytes},
    Field<std::optional<QString>>{"providerRaw", &Dictation::providerRaw},
    Field<std::optional<QString>>{"transcriptionModel", &Dictation::transcriptionModel},
    Field<std::optional<QString>>{"chatModel", &Dictation::chatModel},
};

inline constexpr std::size_t kCount = std::tuple_size_v<decltype(kAll)>;

template <typename T>
inline constexpr bool kOptional = false;
template <typename T>
inline constexpr bool kOptional<std::optional<T>> = true;

// Calls visit(field) for each field in order while it returns true; whether all did.
template <typename Visit>
bool all(Visit&& visit) {
    return std::apply([&](const auto&... field) { return (visit(field) && ...); }, kAll);
}

template <typename Visit, std::size_t... I>
bool visitAt(std::size_t index, Visit& visit, std::index_sequence<I...>) {
    bool result = false;
    ((I == index ? (result = visit(std::get<I>(kAll)), true) : false) || ...);
    return result;
}

// Calls visit(field) for the field at `index` (below kCount) and returns what it returns.
template <typename Visit>
bool at(std::size_t index, Visit&& visit) {
    return visitAt(index, visit, std::make_index_sequence<kCount>());
}

// The position of the field of that name; kCount for none.
inline std::size_t indexOf(QByteArrayView name) {
    std::size_t index = 0;
    all([&](const auto& field) {
        if (name == QByteArrayView(field.name)) {
            return false;
        }
        ++index;
        return true;
    });
    return index;
}

template <typename T>
constexpr bool required(const Field<T>&) {
    return !kOptional<T>;
}

// One bit per field, by position: the ones a record must have.
inline constexpr unsigned kRequiredMask = std::apply(
    [](const auto&... field) {
        unsigned mask = 0;
        unsigned bit = 1;
        ((mask |= required(field) ? bit : 0u, bit <<= 1), ...);
        return mask;
    },
    kAll);
static_assert(kCount <= 32, "the readers keep the fields seen in an unsigned mask");

}  // namespace DictationFields
