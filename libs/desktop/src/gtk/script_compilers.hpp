#pragma once
// Which of JavaScriptCore's compilers the web process runs the pages' scripts with.

namespace desktop::gtk {

// Leaves out the optimizing compilers (DFG and, with it, FTL) unless the environment already
// chooses. The engine reads its options from the web process's environment, which starts as a
// copy of this process's: call before the program starts any thread.
void limit_script_compilers();

}  // namespace desktop::gtk
