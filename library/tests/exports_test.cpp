// The shared object's dynamic symbol table holds exactly the names of the
// export table.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The export table, family by family.
const std::map<std::string, std::vector<std::string>> kFamilies = {
    {"log", {"x_TxlgLock", "x_TxlgUnlock", "x_TxlgOpen", "x_TxlgClose", "x_TxlgAppend",
             "x_TxlgAssign", "x_TxlgProcessed", "x_TxlgCanceled", "x_TxlgVoided", "x_TxlgRead",
             "x_TxlgPrev", "x_TxlgNext", "x_TxlgLast", "x_TxlgFirst", "x_TxlgSeek", "x_TxlgPos"}},
    {"options", {"x_StrGetOption", "x_StrParamCount", "x_StrNParam", "x_ExistParam", "x_StrArgv"}},
    {"editing", {"x_Replicate", "x_StrFormat", "x_IsSpaceStr", "x_Space", "x_SpaceExt", "x_Trim",
                 "x_LTrim", "x_TrimAll", "x_StrDelete", "x_StrInsert"}},
    {"fetch", {"x_StrFetch"}},
    {"sql", {"x_SQLExpr1"}},
    {"serial", {"x_ComOpen", "x_ComSend", "x_ComRecv", "x_ComGetch", "x_ComFlush", "x_ComClose"}},
    {"packet", {"x_PacketToNet", "x_NetToPacket"}},
    {"lzss", {"x_LzssAlloc", "x_LzssFree", "x_LzssPack", "x_LzssUnpack"}},
    {"list", {"x_LkInsert", "x_LkItemID", "x_LkRemove", "x_LkFree"}},
    {"packages", {"pkgOut", "pkgGetFloat", "pkgGetInt", "pkgAddFloat", "pkgAddInt", "pkgSetMaxLen",
                  "pkgGetText", "pkgGet", "pkgDeleteText", "pkgAddText", "pkgAddPkg", "pkgAddPkgN"}},
    {"dates", {"x_DaysFmt", "x_StrToDays", "x_DaysToStr", "x_StrNow", "x_DateToDays", "x_DaysToDate"}},
    {"des", {"x_StrDes"}},
    {"scramble", {"x_StrCryptUN"}},
    {"crypt", {"x_StrCrypt"}},
    {"crc32", {"x_StrCrc32"}},
    {"counters", {"x_Counter", "x_SetCounter"}},
    {"eval", {"x_SetEvalFunc", "x_Eval", "x_EvalErrPos"}},
};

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
    for (const auto &[family, names] : kFamilies)
        all.insert(names.begin(), names.end());
    ASSERT_EQ(all.size(), 76u);

    const auto exported = defined_dynamic_symbols();
    ASSERT_FALSE(exported.empty());
    for (const auto &name : exported)
        EXPECT_TRUE(all.count(name)) << "unexpected export " << name;
}

TEST(Exports, EveryFamilyWhole)
{
    const auto exported = defined_dynamic_symbols();
    for (const auto &[family, names] : kFamilies)
        for (const auto &name : names)
            EXPECT_TRUE(exported.count(name)) << family << ": " << name << " is not exported";
}

} // namespace
