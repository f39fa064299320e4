// What a document file holds besides its embedded objects: the stories, variables and
// properties, and the content stream that carries them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/Story.h"
#include "win/types.h"

namespace word::model {

// Story numbers as the word processor counts them.
inline constexpr std::uint16_t kMainStory = 1;
inline constexpr std::uint16_t kFirstHeaderFooterStory = 6;
inline constexpr std::uint16_t kLastHeaderFooterStory = 11;

// Value types a property holds (the automation VT numbers).
// VT_I2 is held as it came (an injected value) and stored as VT_I4.
inline constexpr std::uint16_t kVtI2 = 2;
inline constexpr std::uint16_t kVtI4 = 3;
inline constexpr std::uint16_t kVtR8 = 5;
inline constexpr std::uint16_t kVtDate = 7;
inline constexpr std::uint16_t kVtBstr = 8;
inline constexpr std::uint16_t kVtBool = 11;

struct PropertyValue {
    std::uint16_t vt = kVtBstr;
    std::u16string text;  // VT_BSTR
    double number = 0;    // VT_I4, VT_R8, VT_DATE; VT_BOOL as -1 or 0
    bool operator==(const PropertyValue&) const = default;
};

struct CustomProperty {
    std::u16string name;
    std::uint32_t type = 4;  // 1 number, 2 boolean, 3 date, 4 string, 5 float
    PropertyValue value;
    bool operator==(const CustomProperty&) const = default;
};

struct Variable {
    std::u16string name;
    std::u16string value;
    bool operator==(const Variable&) const = default;
};

inline constexpr std::size_t kBuiltInCount = 30;

struct StoredStory {
    std::uint16_t number = kMainStory;
    StoryState state;
};

struct DocumentContent {
    bool isTemplate = false;
    std::u16string attachedTemplate;
    std::vector<StoredStory> stories;  // the main story first
    std::vector<Variable> variables;
    std::array<PropertyValue, kBuiltInCount> builtIn{};  // item i + 1
    std::vector<CustomProperty> custom;
};

// The built-in properties' names and value types, item 1 first.
struct BuiltInInfo {
    const char16_t* name;
    std::uint16_t vt;
};
const std::array<BuiltInInfo, kBuiltInCount>& BuiltInProperties();
// A built-in array with each item's empty value of its type.
std::array<PropertyValue, kBuiltInCount> DefaultBuiltIns();

// The content stream's bytes.
std::vector<std::uint8_t> WriteContent(const DocumentContent& content);
// S_OK, or WDE_BAD_FILE when any rule of the stream is broken (why says which); content
// is written only on success.
HRESULT ReadContent(std::span<const std::uint8_t> bytes, DocumentContent& content, std::string* why = nullptr);

// Bookmark names: 1-40 characters, a letter or "_" first, then letters, digits and "_".
bool IsValidBookmarkName(std::u16string_view name);
// Case-insensitive comparison of names (ASCII letters and the Latin-1 ones).
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace word::model
