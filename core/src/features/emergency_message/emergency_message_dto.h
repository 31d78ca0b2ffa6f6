#pragma once
// The emergency notice the personal-sync server may publish, with its display conditions, and
// the answer that carries it together with the time before the next check.

#include "utils/strict_json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace trelvane {

// A plain value: each field optional, in the order of the server's members.
struct EmergencyMessageDto {
    std::optional<QString> publishDate; // ISO 8601, shown from then on
    std::optional<QString> maxDate;     // ISO 8601, no longer shown from then on
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<bool> hideAndroid;
    std::optional<bool> hideWindows;
    std::optional<bool> hideIOS;
    std::optional<bool> hideMacOS;
    std::optional<bool> hideLinux;
    std::optional<QString> link;
    std::optional<QString> fr;
    std::optional<QString> en;

    // Every member optional (absent or null gives none); one of another JSON type raises
    // JsonReadError.
    [[nodiscard]] static EmergencyMessageDto fromJson(const Json &object);
    // All twelve members in order; an absent value is written as null.
    [[nodiscard]] Json toJson() const;

    QString toString() const;
    bool operator==(const EmergencyMessageDto &) const = default;
    std::size_t hash() const;
};

class EmergencyMessageResponseDto {
  public:
    EmergencyMessageResponseDto(std::optional<EmergencyMessageDto> emergencyMessageDto,
                                double emergencyMessageCheckFrequencyInMinutes)
        : m_emergencyMessageDto(std::move(emergencyMessageDto)),
          m_emergencyMessageCheckFrequencyInMinutes(emergencyMessageCheckFrequencyInMinutes) {}

    const std::optional<EmergencyMessageDto> &emergencyMessageDto() const {
        return m_emergencyMessageDto;
    }
    double emergencyMessageCheckFrequencyInMinutes() const {
        return m_emergencyMessageCheckFrequencyInMinutes;
    }

    // "emergencyMessage": object, null or absent; "emergencyMessageCheckFrequencyMinutes": a JSON
    // integer (a real number is refused).
    [[nodiscard]] static EmergencyMessageResponseDto fromJson(const Json &object);

    QString toString() const;
    bool operator==(const EmergencyMessageResponseDto &) const = default;
    std::size_t hash() const;

  private:
    std::optional<EmergencyMessageDto> m_emergencyMessageDto;
    double m_emergencyMessageCheckFrequencyInMinutes;
};

} // namespace trelvane

template <> struct std::hash<trelvane::EmergencyMessageDto> {
    std::size_t operator()(const trelvane::EmergencyMessageDto &value) const noexcept {
        return value.hash();
    }
};
template <> struct std::hash<trelvane::EmergencyMessageResponseDto> {
    std::size_t operator()(const trelvane::EmergencyMessageResponseDto &value) const noexcept {
        return value.hash();
    }
};
