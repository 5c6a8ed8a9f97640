// The bytes of every file the stand-in serves are a pure function of (file id, offset), so a
// multi-gigabyte file needs no disk and a test can check exactly what landed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace demo_service {

// Fills `out` with the bytes of file `file_id` from byte `offset` on. Several GB/s per core.
void generate_file_bytes(std::int64_t file_id, std::uint64_t offset, std::span<std::uint8_t> out);

// Lowercase hex SHA-256 of the whole generated file of `size` bytes.
std::string file_sha256(std::int64_t file_id, std::uint64_t size);

// Lowercase hex SHA-256 of any bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Lowercase hex SHA-256 of a file on disk, or "" when it cannot be read.
std::string sha256_of_path(const std::filesystem::path& path);

}  // namespace demo_service
