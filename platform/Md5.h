#pragma once

#include <array>
#include <cstddef>

namespace platform {

using Md5Digest = std::array<unsigned char, 16>;

// The MD5 digest of size bytes. 0 on success; otherwise the failed step: 1 no context, 2 init,
// 3 update, 4 final.
int ComputeMd5(const void* data, std::size_t size, Md5Digest& digest);

} // namespace platform
