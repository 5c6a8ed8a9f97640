#pragma once
// Server certificates the web view accepts for a host beside those the system store vouches
// for; each must verify against its own CA first.

#include <webkit2/webkit2.h>

#include <expected>
#include <string>
#include <vector>

#include "desktop/context.hpp"

namespace desktop::gtk {

// Checks the certificate against its CA for its host; answers why it is refused.
std::expected<void, std::string> verify_server_certificate(GTlsCertificate* certificate,
                                                           const AllowedServerCertificate& allowed);

// Allows every certificate that verifies; one that does not is left out and named in the
// answer, so that the page's connections to that host fail as they would without it.
std::vector<std::string> allow_server_certificates(WebKitWebContext* context,
                                                   const std::vector<AllowedServerCertificate>& allowed);

}  // namespace desktop::gtk
