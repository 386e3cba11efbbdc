// SPDX-License-Identifier: MIT
// bitreel-cli as the tests run it. Only sources built with BITREEL_CLI (the
// program's path in the build tree) include this.
#pragma once

#include "ToolWrappers.h"

#include <ostream>
#include <string>

// Runs bitreel-cli with `arguments` in `dir`, after the shell words in
// `before` (a pipe that feeds it, a limit); standard error joins the output.
inline CommandResult RunCli(const TempDir &dir, const std::string &arguments, const std::string &before = "")
{
    return RunCommand("cd " + Quoted(dir.path()) + " && " + before + "timeout 120 " + BITREEL_CLI + " " + arguments +
                      " 2>&1");
}

// A command line bitreel-cli refuses (exit 2), and words its message holds.
struct UsageCase {
    const char *name;
    const char *arguments;
    const char *message;
};
// Test names in ctest's listing instead of the parameter's bytes.
inline void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }
