#include "script_compilers.hpp"

#include <cstdlib>

namespace desktop::gtk {

// The pages are the program's own front end: short bursts of interface code, which the
// interpreter and the baseline compiler run fast enough. The optimizing tiers cost their
// compiler threads, the code and the profiles they keep: about 8 MB of the web process once
// the first page is drawn, and 16 MB after a long list has been scrolled through, for no
// frame drawn sooner and less CPU while downloads report their progress.
void limit_script_compilers() { ::setenv("JSC_useDFGJIT", "false", 0); }

}  // namespace desktop::gtk
