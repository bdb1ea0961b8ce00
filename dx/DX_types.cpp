// Preparation of DirectX descriptors.
#include "dx/DX_types.h"

#include <cstring>

void InitDXRecord(void* rec, uint32_t size) {
    std::memset(rec, 0, size);
    std::memcpy(rec, &size, sizeof(size));
}
