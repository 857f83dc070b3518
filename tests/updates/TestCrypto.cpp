/*
 * Makes Ed25519 signing keys and a small P-256 certificate chain in memory with OpenSSL, and hands
 * the certificates to Qt as PEM text. A step checked by require() ends the process when it fails,
 * so the code after it can rely on the result. TestAuthority::make builds and signs the authority
 * first, because the server certificate takes its issuer name and key identifier from it. The
 * authority's private key is gone once make() returns, so nothing further can be signed with it.
 */
#include "TestCrypto.h"

#include <QSslConfiguration>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

// The free function is a template argument, so the deleter holds no state and one template serves
// several OpenSSL types.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Context = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

// Unlike an assert, this works in release builds too, so OpenSSL calls may be written inside the
// condition.
void require(bool ok, const char* what) {
    if (!ok)
        qFatal("OpenSSL: %s failed", what);
}

// The keygen call is variadic: "EC" reads a curve name after the type, while "ED25519" takes
// nothing more.
Key makeKey(const char* type, const char* curve = nullptr) {
    EVP_PKEY* key = curve ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve)
                          : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    require(key, "key generation");
    return Key(key);
}

// Values such as "hash" and "keyid:always" are worked out from the two certificates in the
// context, so their public keys must be set before this is called.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension, value);
    // The certificate stores its own copy, appended at the end by -1, so the extension is still
    // ours to free.
    require(X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
    X509_EXTENSION_free(extension);
}

// The result has no issuer, extensions or signature yet. The caller adds the first two before
// signing, since the signature covers them.
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    // The field counts from zero: 2 means version 3, which extensions need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

QByteArray pem(auto write) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(write(bio.get()) == 1, "PEM output");
    char* data = nullptr;
    // The data belongs to the BIO; QByteArray copies it before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

// The raw member takes over ownership from the unique_ptr; the destructor frees it.
SigningKey::SigningKey() : m_key(makeKey("ED25519").release()) {}

SigningKey::~SigningKey() {
    EVP_PKEY_free(m_key);
}

QString SigningKey::publicBase64() const {
    unsigned char raw[32];
    size_t size = sizeof raw;
    // The size goes in as the buffer's capacity and comes back as the key's length.
    require(EVP_PKEY_get_raw_public_key(m_key, raw, &size) == 1 && size == 32, "public key");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
}

QByteArray SigningKey::sign(const QByteArray& message) const {
    Context context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 hashes internally, which is also why the whole message is
    // signed in one call.
    require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) == 1, "sign init");
    QByteArray signature(64, '\0');
    size_t size = 64;
    require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           size_t(message.size())) == 1 &&
                size == 64,
            "signing");
    return signature;
}

TestAuthority TestAuthority::make() {
    const Key authorityKey = makeKey("EC", "P-256");
    const Certificate authority = makeCertificate(authorityKey.get(), "Parlino Test Authority", 1);
    // Subject and issuer are the same here, which makes the authority self-signed.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the CA");

    const Key serverKey = makeKey("EC", "P-256");
    const Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Copies the authority's subject key identifier, so that extension must already be on the
    // authority.
    addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    require(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the server");

    TestAuthority made;
    made.authority =
        QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, authority.get()); }));
    made.server =
        QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); }));
    made.serverKey = QSslKey(pem([&](BIO* bio) {
                                 return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr,
                                                                 nullptr, 0, nullptr, nullptr);
                             }),
                             QSsl::Ec);
    // Qt reports unreadable PEM as a null object, not as an error.
    require(!made.authority.isNull() && !made.server.isNull() && !made.serverKey.isNull(),
            "reading the PEM into Qt");
    return made;
}

void TestAuthority::trustInThisProcess() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
