#include "trust_store.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace runtime::detail {
namespace {

// Chains may end at any trusted certificate, as libcurl sets it up for its own stores.
constexpr unsigned long VERIFY_FLAGS = X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST;

struct SystemTrust {
  X509_STORE* store = nullptr;  // never freed: connections may use it until the process ends
  std::string ca_folder;
  bool usable = false;
};

const SystemTrust& system_trust() {
  static const SystemTrust trust = [] {
    SystemTrust made;
    made.store = X509_STORE_new();
    if (!made.store) return made;
    X509_STORE_set_flags(made.store, VERIFY_FLAGS);
    char* bundle = nullptr;
    char* folder = nullptr;
    if (CURL* probe = curl_easy_init()) {
      curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
      curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
      made.usable = !bundle || !*bundle || X509_STORE_load_file(made.store, bundle) == 1;
      if (folder && *folder) {
        made.ca_folder = folder;
        // Certificates in the folder are looked up by name when a chain needs them.
        if (X509_STORE_load_path(made.store, folder) != 1) made.usable = false;
      }
      curl_easy_cleanup(probe);
    }
    ERR_clear_error();
    return made;
  }();
  return trust;
}

}  // namespace

bool install_trust_store(SSL_CTX* context, const std::string& extra_ca_file) {
  const SystemTrust& trust = system_trust();
  if (!trust.usable) return false;
  if (extra_ca_file.empty()) {
    SSL_CTX_set1_cert_store(context, trust.store);
    return true;
  }
  // The shared store stays as it is; this connection's own store gets the system's
  // certificates by reference, then the extra file's.
  X509_STORE* own = SSL_CTX_get_cert_store(context);
  X509_STORE_set_flags(own, VERIFY_FLAGS);
  if (STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(trust.store)) {
    for (int i = 0; i < sk_X509_num(certificates); ++i) X509_STORE_add_cert(own, sk_X509_value(certificates, i));
    sk_X509_pop_free(certificates, X509_free);
  }
  bool loaded = trust.ca_folder.empty() || X509_STORE_load_path(own, trust.ca_folder.c_str()) == 1;
  loaded = loaded && X509_STORE_load_file(own, extra_ca_file.c_str()) == 1;
  ERR_clear_error();
  return loaded;
}

}  // namespace runtime::detail
