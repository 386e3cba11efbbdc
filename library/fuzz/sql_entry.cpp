// SPDX-License-Identifier: MIT
// x_SQLExpr1 on arbitrary entries, types and output sizes: it stays inside an
// output buffer of exactly the given size, always terminates the text, and
// every condition it writes is one read-only SQLite statement when placed in
// "SELECT count(*) FROM t WHERE (...)".
#include "toolwell.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

sqlite3 *database()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK ||
            sqlite3_exec(opened, "CREATE TABLE t(NAME)", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        return opened;
    }();
    return db;
}

bool is_one_select(const std::string &where)
{
    const std::string sql = "SELECT count(*) FROM t WHERE (" + where + ")";
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(database(), sql.c_str(), static_cast<int>(sql.size()) + 1, &statement, &tail);
    const bool one = rc == SQLITE_OK && statement != nullptr && *tail == '\0' &&
                     sqlite3_stmt_readonly(statement) != 0;
    sqlite3_finalize(statement);
    return one;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: the type ("F", "I", "S" or any other), bytes 1-2: the output
    // size, then the entry up to the first NUL.
    const int type = data[0];
    const int out_size = (data[1] | data[2] << 8) % 1600;
    const std::string entry(reinterpret_cast<const char *>(data + 3), size - 3);

    const auto out = std::make_unique<char[]>(static_cast<std::size_t>(out_size));
    if (x_SQLExpr1("NAME", type, entry.c_str(), out.get(), out_size) != 0)
        std::abort();
    if (out_size == 0)
        return 0;
    const std::size_t length = strnlen(out.get(), static_cast<std::size_t>(out_size));
    if (length == static_cast<std::size_t>(out_size))
        std::abort();
    if (length > 0 && !is_one_select(out.get()))
        std::abort();
    return 0;
}
