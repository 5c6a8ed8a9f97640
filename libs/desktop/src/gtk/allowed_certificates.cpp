/*
 * Admits extra server certificates to the web context, each for its one host. An entry is loaded,
 * checked against its own CA file, and then either allowed or added to the refusals; a failed
 * entry does not stop those after it.
 */
#include "allowed_certificates.hpp"

#include <gio/gio.h>

namespace desktop::gtk {
namespace {

// Takes ownership of the error and copies its message before freeing it; a null error gives a
// fixed text.
std::string taken_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

}  // namespace

std::expected<void, std::string> verify_server_certificate(GTlsCertificate* certificate,
                                                           const AllowedServerCertificate& allowed) {
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(allowed.ca_file.c_str(), &error);
  if (database == nullptr) return std::unexpected("CA " + allowed.ca_file + ": " + taken_message(error));
  // The identity makes the chain check also compare the certificate's names with the host; without
  // it, a certificate the CA issued for another host would pass.
  GSocketConnectable* identity = g_network_address_new(allowed.host.c_str(), 443);
  const GTlsCertificateFlags flags = g_tls_database_verify_chain(
      database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
      G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  g_object_unref(identity);
  g_object_unref(database);
  // A check that could not be carried out sets the error, while a certificate found invalid shows
  // in the flags, so both are tested.
  if (error != nullptr) return std::unexpected(taken_message(error));
  if (flags != 0) {
    return std::unexpected(allowed.certificate_file + " does not verify for " + allowed.host +
                           " (flags " + std::to_string(static_cast<unsigned>(flags)) + ")");
  }
  return {};
}

std::vector<std::string> allow_server_certificates(WebKitWebContext* context,
                                                   const std::vector<AllowedServerCertificate>& allowed) {
  std::vector<std::string> refused;
  for (const auto& entry : allowed) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(entry.certificate_file.c_str(), &error);
    if (certificate == nullptr) {
      refused.push_back(entry.certificate_file + ": " + taken_message(error));
      continue;
    }
    if (auto verified = verify_server_certificate(certificate, entry); verified) {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, entry.host.c_str());
    } else {
      refused.push_back(verified.error());
    }
    g_object_unref(certificate);
  }
  return refused;
}

}  // namespace desktop::gtk
