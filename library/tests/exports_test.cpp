// The shared object's dynamic symbol table holds exactly the names of the
// export table (generated from library/exports.tbl).
#include "export_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> defined_dynamic_symbols()
{
    const std::string command = std::string("nm -D --defined-only --format=posix ") + TOOLWELL_SO_PATH;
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

} // namespace
