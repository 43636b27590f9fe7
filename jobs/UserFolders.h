#pragma once
// Where the system keeps a user's files, and whether a folder takes new ones.

#include <string>

// The folder a program keeps the user's data in: $XDG_DATA_HOME, else
// ~/.local/share; on Windows %LOCALAPPDATA%, else the known folder of the
// user's local application data. UTF-8.
std::string userDataFolder();

// Whether a program run from its build tree keeps its files beside itself,
// as on Linux; on Windows they are always in the user's data folder.
bool filesBesideTheProgram();

// This user may create files in dir.
bool folderWritable(const std::string& dir);
