#pragma once
// Shared pieces of the window tests: the one application object and whole
// files read and written. The clock and the user interface are the core
// suites' own (tests/support).

#include <QApplication>

#include <string>

// Made on first use, on the offscreen platform.
QApplication& testApplication();

// Writes text into path, replacing it.
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
