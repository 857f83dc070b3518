/*
 * Pairs stored key codes with XKB keycodes and display names in one constant table and searches it
 * from either side. Both lookups go through the same linear scan and hand out a copy of the row,
 * or nothing when no row matches. Codes and keycodes are each unique in the table, so the order of
 * the rows does not affect a lookup; a new row has to keep that. Names are not unique: "Enter"
 * stands for both the main and the keypad key, so a name cannot be turned back into a key.
 */
#include "platform/common/KeyTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Physical positions of an ANSI keyboard; codes that have no PC counterpart (Fn, the ISO
// section key, JIS keys, media keys) are left out.
constexpr KeyInfo keys[] = {
    // letters
    {0, 38, "A"},
    {11, 56, "B"},
    {8, 54, "C"},
    {2, 40, "D"},
    {14, 26, "E"},
    {3, 41, "F"},
    {5, 42, "G"},
    {4, 43, "H"},
    {34, 31, "I"},
    {38, 44, "J"},
    {40, 45, "K"},
    {37, 46, "L"},
    {46, 58, "M"},
    {45, 57, "N"},
    {31, 32, "O"},
    {35, 33, "P"},
    {12, 24, "Q"},
    {15, 27, "R"},
    {1, 39, "S"},
    {17, 28, "T"},
    {32, 30, "U"},
    {9, 55, "V"},
    {13, 25, "W"},
    {7, 53, "X"},
    {16, 29, "Y"},
    {6, 52, "Z"},
    // digits
    {29, 19, "0"},
    {18, 10, "1"},
    {19, 11, "2"},
    {20, 12, "3"},
    {21, 13, "4"},
    {23, 14, "5"},
    {22, 15, "6"},
    {26, 16, "7"},
    {28, 17, "8"},
    {25, 18, "9"},
    // punctuation
    {50, 49, "`"},
    {27, 20, "-"},
    {24, 21, "="},
    {33, 34, "["},
    {30, 35, "]"},
    {42, 51, "\\"},
    {41, 47, ";"},
    {39, 48, "'"},
    {43, 59, ","},
    {47, 60, "."},
    {44, 61, "/"},
    // editing and navigation
    {36, 36, "Enter"},
    {48, 23, "Tab"},
    {49, 65, "Space"},
    {51, 22, "Backspace"},
    {53, 9, "Esc"},
    {114, 118, "Insert"},
    {117, 119, "Delete"},
    {115, 110, "Home"},
    {119, 115, "End"},
    {116, 112, "Page Up"},
    {121, 117, "Page Down"},
    {123, 113, "Left"},
    {124, 114, "Right"},
    {125, 116, "Down"},
    {126, 111, "Up"},
    {110, 135, "Menu"},
    // function keys
    {122, 67, "F1"},
    {120, 68, "F2"},
    {99, 69, "F3"},
    {118, 70, "F4"},
    {96, 71, "F5"},
    {97, 72, "F6"},
    {98, 73, "F7"},
    {100, 74, "F8"},
    {101, 75, "F9"},
    {109, 76, "F10"},
    {103, 95, "F11"},
    {111, 96, "F12"},
    {105, 191, "F13"},
    {107, 192, "F14"},
    {113, 193, "F15"},
    {106, 194, "F16"},
    {64, 195, "F17"},
    {79, 196, "F18"},
    {80, 197, "F19"},
    {90, 198, "F20"},
    // keypad
    {82, 90, "Num 0"},
    {83, 87, "Num 1"},
    {84, 88, "Num 2"},
    {85, 89, "Num 3"},
    {86, 83, "Num 4"},
    {87, 84, "Num 5"},
    {88, 85, "Num 6"},
    {89, 79, "Num 7"},
    {91, 80, "Num 8"},
    {92, 81, "Num 9"},
    {65, 91, "Num ."},
    {67, 63, "Num *"},
    {69, 86, "Num +"},
    {75, 106, "Num /"},
    {78, 82, "Num -"},
    {81, 125, "Num ="},
    {76, 104, "Enter"},
    // modifiers and Caps Lock: positions only
    {54, 134, nullptr},
    {55, 133, nullptr},
    {61, 108, nullptr},
    {58, 64, nullptr},
    {62, 105, nullptr},
    {59, 37, nullptr},
    {60, 62, nullptr},
    {56, 50, nullptr},
    {57, 66, nullptr},
};

// The member pointer selects the column to compare, which lets one scan serve both directions.
template <typename Field> std::optional<KeyInfo> find(quint32 value, Field field) {
    const auto it = std::find_if(std::begin(keys), std::end(keys),
                                 [&](const KeyInfo& key) { return key.*field == value; });
    if (it == std::end(keys))
        return std::nullopt;
    return *it;
}

} // namespace

namespace KeyTable {

// The span views the static table itself, so it stays valid for the whole run, and its order is
// that of the groups above.
std::span<const KeyInfo> all() {
    return keys;
}
// Code 0 is a real key, "A", so a miss has to be told by the empty optional and not by a zero.
std::optional<KeyInfo> byCode(quint32 code) {
    return find(code, &KeyInfo::code);
}
// The two numberings overlap and must not be mixed up: keycode 65 is "Space", while stored code 65
// is "Num ." at keycode 91.
std::optional<KeyInfo> byKeycode(quint32 keycode) {
    return find(keycode, &KeyInfo::keycode);
}

} // namespace KeyTable
