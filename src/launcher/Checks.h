#pragma once
// Headless checks: each prints one line on standard output and returns the exit status.
#include <string>

namespace volmira {

int runScanCheck(const std::string& path);
// What removing the item would free at once, beside its allocated bytes.
int runFreeableCheck(const std::string& path);
int runDuplicatesCheck(const std::string& path);
int runStateFixtureCheck(const std::string& path);
// Scans `path` and writes it as a scan file to `target` ("-": standard output).
int runExport(const std::string& path, const std::string& target);
// Reads a scan file and prints what it holds, or why it cannot be opened.
int runOpenCheck(const std::string& path);

}  // namespace volmira
