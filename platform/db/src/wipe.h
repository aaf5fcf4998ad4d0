// Clearing secrets from memory before it is released. Internal to qirra_db.
#pragma once

#include <cstddef>
#include <string>

namespace qirra::db::detail {

// Overwrites `size` bytes at `bytes` in a way the compiler may not drop.
void WipeBytes(void* bytes, std::size_t size) noexcept;

// Overwrites the whole content of `secret`, then empties it.
inline void WipeString(std::string& secret) noexcept {
  WipeBytes(secret.data(), secret.size());
  secret.clear();
}

}  // namespace qirra::db::detail
