// The stand-in's own CA and server certificate (SAN 127.0.0.1, ::1, localhost), made with
// OpenSSL in a state folder and reused from there while they are valid. The CA's private key
// is never written: a new CA is made whenever the server certificate must be renewed.
#pragma once

#include <filesystem>

namespace demo_service {

struct TlsIdentity {
  std::filesystem::path ca_file;    // ca.pem
  std::filesystem::path cert_file;  // server.pem
  std::filesystem::path key_file;   // server-key.pem (mode 0600)
};

// Throws std::runtime_error when the folder cannot be written or OpenSSL fails.
TlsIdentity ensure_tls_identity(const std::filesystem::path& state_dir);

}  // namespace demo_service
