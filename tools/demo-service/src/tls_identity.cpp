/*
 * Makes sure a state folder holds a CA certificate, a server certificate signed by it and the
 * matching key. Under a file lock, the entry point first checks whether the files on disk still
 * work together, and only if they do not does it create a new CA and a new server key and write
 * all three files. The CA key stays in memory and is freed on return, so a single file cannot be
 * renewed alone. OpenSSL objects are held by owning pointers, and most failures are thrown through
 * one helper.
 */
#include "tls_identity.hpp"

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace demo_service {
namespace {

// Turns an OpenSSL free function into a deleter type, so the unique_ptr aliases need no stored
// function pointer.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtx = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;

// Years of 365 days, 315,360,000 seconds in all, which also fits a 32-bit long.
constexpr long TEN_YEARS = 10L * 365 * 24 * 3600;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("demo service certificate: " + what);
}

Key make_key() {
  Key key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")};
  if (!key) fail("key generation failed");
  return key;
}

// The context tells OpenSSL which certificate is the subject and which the issuer: the "hash"
// value is computed from the subject's public key, "keyid" is taken from the issuer. The public
// key must therefore be set before this is called.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) fail("bad extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so the extension made here must still be freed.
  X509_EXTENSION_free(ext);
}

// With a null issuer and issuer_key the certificate signs itself and becomes a CA; otherwise it is
// a server certificate signed by the given CA. Both must be null or both set.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert{X509_new()};
  if (!cert) fail("out of memory");
  X509_set_version(cert.get(), X509_VERSION_3);
  BIGNUM* serial = BN_new();
  BN_rand(serial, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // Starts an hour in the past, so that a client whose clock runs slightly behind does not find
  // the certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), TEN_YEARS);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Kelvoran demo service"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // Must follow the subject entries above: for a self-signed certificate signer is the certificate
  // itself, and its own subject is copied as the issuer name.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer == nullptr) {
    // pathlen:0 lets this CA sign server certificates but allows no further CA beneath it.
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name,
                  "IP:127.0.0.1,IP:::1,DNS:localhost");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // "always" makes this fail if the issuer has no subject key identifier, which is why the CA
    // branch adds one.
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    fail("signing failed");
  }
  return cert;
}

std::string pem_of(X509* cert) {
  Bio bio{BIO_new(BIO_s_mem())};
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  // data points into memory owned by the BIO, so the text is copied before bio frees it.
  return std::string(data, static_cast<std::size_t>(len));
}

std::string pem_of(EVP_PKEY* key) {
  Bio bio{BIO_new(BIO_s_mem())};
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

// Written beside the target and renamed over it, so a reader never sees half a file.
void write_file(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  const auto tmp = path.string() + ".tmp" + std::to_string(::getpid());
  // The mode is given at creation, so a new key file is not briefly readable by other users. The
  // process id keeps the temporary names of two processes apart.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot write " + tmp);
  // A short write counts as a failure, and the rename is then not reached, so the existing target
  // stays as it was.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok) fail("cannot write " + tmp);
  std::filesystem::rename(tmp, path);
}

Cert read_cert(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  Cert cert{PEM_read_X509(f, nullptr, nullptr, nullptr)};
  std::fclose(f);
  return cert;
}

Key read_key(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  Key key{PEM_read_PrivateKey(f, nullptr, nullptr, nullptr)};
  std::fclose(f);
  return key;
}

// Usable when the chain verifies now and for at least another day, and the key fits.
bool identity_usable(const TlsIdentity& id) {
  const Cert ca = read_cert(id.ca_file);
  const Cert cert = read_cert(id.cert_file);
  const Key key = read_key(id.key_file);
  // A missing or unreadable file gives a null pointer, not an exception, so a first start in an
  // empty folder simply leads to new files.
  if (!ca || !cert || !key) return false;
  if (X509_check_private_key(cert.get(), key.get()) != 1) return false;
  if (X509_check_ip_asc(cert.get(), "127.0.0.1", 0) != 1) return false;
  const std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
  // X509_cmp_time returns 0 on error, so <= 0 rejects an unreadable date as well as one that falls
  // before tomorrow.
  if (X509_cmp_time(X509_get0_notAfter(cert.get()), const_cast<std::time_t*>(&tomorrow)) <= 0) {
    return false;
  }
  // The store holds only the CA from this folder, so a server certificate signed by an earlier CA
  // fails here even though both CAs bear the same name.
  Store store{X509_STORE_new()};
  X509_STORE_add_cert(store.get(), ca.get());
  StoreCtx ctx{X509_STORE_CTX_new()};
  X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr);
  return X509_verify_cert(ctx.get()) == 1;
}

}  // namespace

TlsIdentity ensure_tls_identity(const std::filesystem::path& state_dir) {
  std::error_code ec;
  std::filesystem::create_directories(state_dir, ec);
  if (ec) fail("cannot create " + state_dir.string() + ": " + ec.message());
  TlsIdentity id{state_dir / "ca.pem", state_dir / "server.pem", state_dir / "server-key.pem"};
  // Two servers starting on one folder must not mix one's key with the other's certificate.
  const auto lock_path = state_dir / "tls.lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) fail("cannot open " + lock_path.string());
  ::flock(lock, LOCK_EX);
  // Closing the descriptor releases the lock, on a normal return as well as when one of the steps
  // below throws.
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  if (identity_usable(id)) return id;

  const Key ca_key = make_key();
  const Cert ca = make_cert(ca_key.get(), "Kelvoran demo CA", nullptr, nullptr);
  const Key server_key = make_key();
  const Cert server = make_cert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get());
  // If the process stops between these writes, the next start sees the mismatch: a new key does
  // not fit the old certificate, and a new certificate does not verify against the old CA. All
  // three are then made again.
  write_file(id.key_file, pem_of(server_key.get()), 0600);
  write_file(id.cert_file, pem_of(server.get()), 0644);
  write_file(id.ca_file, pem_of(ca.get()), 0644);
  return id;
}

}  // namespace demo_service
