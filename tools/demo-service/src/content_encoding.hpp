// gzip and zstd bodies for the Content-Encoding cases.
#pragma once

#include <string>
#include <string_view>

namespace demo_service {

std::string gzip_compress(std::string_view data);
std::string zstd_compress(std::string_view data);

// Whether an Accept-Encoding value offers `coding` (a q of 0 refuses it).
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding);

}  // namespace demo_service
