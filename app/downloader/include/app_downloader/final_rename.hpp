// Gives a finished partial file its final name without ever replacing a file that appeared
// under that name meanwhile.
#pragma once

#include <string>
#include <system_error>

namespace app_downloader {

// The signature of renameat2(2), so that tests can stand in for a file system without it.
using RenameAt2 = int (*)(int old_dir, const char* old_name, int new_dir, const char* new_name,
                          unsigned int flags);

// renameat2 with RENAME_NOREPLACE within the folder; where the file system or the kernel does
// not offer it, a hard link under the final name and then the removal of the partial name, which
// fails with EEXIST like the rename does. Never a plain rename.
std::error_code rename_no_replace(int folder, const std::string& from, const std::string& to,
                                  RenameAt2 rename_call = nullptr);

}  // namespace app_downloader
