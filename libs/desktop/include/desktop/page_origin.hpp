#pragma once

#include <string>
#include <string_view>

namespace desktop {

// "app://localhost/index.html#/jobs" -> "app://localhost"; "https://h:8443/x" -> "https://h:8443".
// Scheme and host in lower case, a port only when the URL names one. Empty for anything that is
// not an absolute URL with a host (such pages match no permission).
std::string page_origin(std::string_view url);

}  // namespace desktop
