// SPDX-License-Identifier: MIT
// Names in the order a file manager lists them: letters compared without
// regard to case, and runs of digits by their value, so "frame9" comes
// before "frame10". Both front ends sort with it, so a folder's pictures
// come in the same order in the window's file list and in bitreel-cli.
//
// Names are bytes as the file system holds them (UTF-8 on any current
// system). Only the ASCII letters and digits are special: every other byte
// compares by its value, which for UTF-8 is the order of the characters.
#pragma once

#include <string_view>

// Whether `left` comes before `right` in that order. Names that differ only
// in letter case or leading zeros still get a fixed order (by their bytes),
// so a sort gives the same list whatever order it started from.
bool NaturallyBefore(std::string_view left, std::string_view right);
