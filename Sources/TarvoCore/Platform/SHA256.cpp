#include "Platform/SHA256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "Platform/HexText.hpp"

namespace tarvo {
namespace {

void require(bool succeeded) {
    if (!succeeded) throw std::runtime_error("the SHA-256 of the cryptographic library does not work");
}

/// Looked up once: finding the algorithm costs more than hashing a short text.
const EVP_MD* algorithm() {
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched;
}

}  // namespace

void SHA256::FreeContext::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

SHA256::SHA256() : context_(EVP_MD_CTX_new()) {
    require(context_ != nullptr && algorithm() != nullptr);
    start();
}

void SHA256::start() {
    require(EVP_DigestInit_ex2(context_.get(), algorithm(), nullptr) == 1);
}

void SHA256::update(std::string_view bytes) {
    require(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1);
}

SHA256::Digest SHA256::finish() {
    Digest digest;
    require(EVP_DigestFinal_ex(context_.get(), digest.data(), nullptr) == 1);
    start();
    return digest;
}

SHA256::Digest SHA256::digest(std::string_view bytes) {
    thread_local SHA256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::string SHA256::hexText(const Digest& digest) {
    return tarvo::hexText(digest);
}

}  // namespace tarvo
