// Names of files and folders, and the few questions the host asks of them.
// Paths are plain strings with '/' as the separator.
#pragma once

#include <string>

namespace skelmir::host {

// "a/b/song.ogg" -> "song.ogg".
std::string baseName(const std::string& path);
// "a/b/song.ogg" -> "song"; a leading dot is part of the name.
std::string stem(const std::string& path);
// "a/b/song.ogg" -> "a/b", "song.ogg" -> ".", "/x" -> "/".
std::string folderOf(const std::string& path);
// "a/b//" -> "a/b"; "/" stays.
std::string withoutTrailingSlashes(const std::string& path);

// The running program's own file, and its folder; throws HostError.
std::string executablePath();
std::string executableFolder();

bool fileExists(const std::string& path);
bool isRegularFile(const std::string& path);
bool isFolder(const std::string& path);

// What a path names, symbolic links followed.
enum class FileKind { Missing, Regular, Folder, CharDevice, BlockDevice, Fifo, Socket };
FileKind fileKindOf(const std::string& path);
// "a folder", "a named pipe (FIFO)" and so on, for messages.
const char* describe(FileKind kind);

// Creates `folder` (trailing slashes allowed) unless it is one already;
// throws HostError when it cannot, or when a file of that name is in the way.
void makeFolder(const std::string& folder);
// Creates `folder` and every missing folder above it; throws HostError
// naming the first that cannot be made.
void makeFolders(const std::string& folder);
// The same for the folder that `path` lies in.
void makeParentFolders(const std::string& path);

}  // namespace skelmir::host
