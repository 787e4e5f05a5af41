// How the desktop programs turn what the user hands them (a command-line
// argument, dropped files, a chosen path) into a LUT: shared by the converter
// and the inspector so both name the same reasons for the same failures.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "lut/model/LUT.h"

class QMimeData;

namespace kvn {

// Reads the file with the library's readers. Nothing, with the reason set,
// when the file cannot be read: the system's reason ("Permission denied") for
// a file the process may not open, else the library's. Reader exceptions
// reach the caller.
tintwell::LUTPtr openLUTFile(const std::filesystem::path& url, std::string& failureReason);
// The reason text of a failure: a library exception's reason, else what().
QString reasonOf(const std::exception& failure);
// A command-line argument as handed over by the desktop: a path or a file URL.
std::filesystem::path pathFromArgument(const QString& argument);
// The local files among dropped data, in order; remote URLs are left out.
std::vector<std::filesystem::path> droppedFilePaths(const QMimeData* mime);

} // namespace kvn
