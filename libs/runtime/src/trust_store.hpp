// Internal: the certificates a TLS connection trusts. The system's CA bundle (libcurl's
// default bundle and folder) is read once per process and shared by every connection;
// reading it costs tens of milliseconds of CPU, which each new connection would pay again.
#pragma once

#include <string>

#include <openssl/ssl.h>

namespace runtime::detail {

// Gives a connection's TLS context the system's trusted certificates and, when named, those
// of an extra PEM file. False when a certificate file cannot be read.
bool install_trust_store(SSL_CTX* context, const std::string& extra_ca_file);

}  // namespace runtime::detail
