#pragma once
// What a screen reader calls the controls whose captions do not say what they do, and the short
// help it reads out for them. Plain data for the front ends; the captions themselves stay as
// they are. Controls not listed are named by their captions; the list is named by its frame's
// caption, the output folder's box by its frame's.

#include <array>
#include <string_view>

namespace tarvel::ui {

struct ControlName {
    std::string_view control; // the designer name
    std::string_view name;    // empty: the caption is the name
    std::string_view description;
};

inline constexpr std::array<ControlName, 7> kControlNames{{
    {"List1", "", "The files to convert. The Menu key or Shift+F10 offers Clear List."},
    {"Check1", "", "Adds files to the input list"},
    {"Text1", "Output Folder", "The folder the converted files are written to"},
    {"Check2", "Choose Output Folder", "Chooses the folder the converted files are written to"},
    {"Frame3", "Direction", ""},
    {"Label3", "Description", ""},
    {"Check3", "", "Converts every listed file into the output folder"},
}};

} // namespace tarvel::ui
