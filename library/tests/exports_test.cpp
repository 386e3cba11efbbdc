// SPDX-License-Identifier: MIT
// The shared object's dynamic symbol table holds exactly the names of the
// export table (generated from library/exports.tbl).
#include "export_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

// The names that nm lists as defined in a file, with the given options.
std::set<std::string> defined_symbols(const std::string &options, const std::string &file)
{
    const std::string command = "nm " + options + " --defined-only --format=posix " + file;
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string name, type;
        fields >> name >> type;
        if (type == "A") // the version node itself
            continue;
        names.insert(name.substr(0, name.find('@')));
    }
    pclose(pipe);
    return names;
}

std::set<std::string> defined_dynamic_symbols() { return defined_symbols("-D", TOOLWELL_SO_PATH); }

TEST(Exports, OnlyNamesOfTheExportTable)
{
    std::set<std::string> all;
    for (const auto &e : tw_exports)
        all.insert(e.name);
    ASSERT_EQ(all.size(), 76u) << "76 different names";

    const auto exported = defined_dynamic_symbols();
    ASSERT_FALSE(exported.empty());
    for (const auto &name : exported)
        EXPECT_TRUE(all.count(name)) << "unexpected export " << name;
}

TEST(Exports, EveryFamilyWhole)
{
    const auto exported = defined_dynamic_symbols();
    for (const auto &e : tw_exports)
        EXPECT_TRUE(exported.count(e.name)) << e.family << ": " << e.name << " is not exported";
}

// These tests reach the library through the shared object only: the test
// program must define no export of its own.
TEST(Exports, TestProgramDefinesNoExportItself)
{
    const auto own = defined_symbols("", std::filesystem::read_symlink("/proc/self/exe").string());
    ASSERT_FALSE(own.empty());
    for (const auto &e : tw_exports)
        EXPECT_FALSE(own.count(e.name)) << e.name << " is compiled into the test program";
}

} // namespace
