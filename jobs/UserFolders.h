#pragma once
// Where the system keeps a user's files, and whether a folder takes new ones.

#include <string>

// The folder a program keeps the user's data in: $XDG_DATA_HOME, else
// ~/.local/share.
std::string userDataFolder();

// This user may create files in dir.
bool folderWritable(const std::string& dir);
